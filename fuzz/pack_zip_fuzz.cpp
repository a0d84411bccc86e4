// Zip parts of install packs: whatever a part holds, only files the manifest lists are written, each
// below the target folder with the listed bytes, and nothing else remains there.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "base/sha256.h"
#include "fuzz_document.h"
#include "games/pack_extractor.h"

using namespace vellmar;

namespace {

// The files of the seed parts (fuzz/corpus/pack_zip), packed by "vellmar-store pack".
AssetManifest Manifest() {
  ManifestTable::Builder files;
  for (std::string_view content : {"hello\n", "", "0123456789abcdef0123456789abcdef"}) {
    files.Add(content.empty()       ? "empty.txt"
              : content.size() < 10 ? "hello.txt"
                                    : "data/hex.txt",
              ManifestEntry{static_cast<std::int64_t>(content.size()), Sha256Digest::Parse(Sha256::Of(content))});
  }
  files.Add("music/T\xC3\xADtulo 1.ogg", ManifestEntry{3, Sha256Digest::Parse(Sha256::Of("ogg"))});
  return AssetManifest("1.0.0", "", std::move(files).Build());
}

// A folder of this process for the part and the target, removed at exit.
struct WorkFolder {
  std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("vellmar-fuzz-zip-" + std::to_string(getpid()));
  WorkFolder() { std::filesystem::create_directories(Path); }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
};

const std::filesystem::path& WorkDir() {
  static const WorkFolder folder;
  return folder.Path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const AssetManifest kManifest = Manifest();
  const std::filesystem::path zip = WorkDir() / "part.zip", target = WorkDir() / "target";
  std::filesystem::remove_all(target);
  std::filesystem::create_directories(target);
  std::ofstream(zip, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

  VerifiedFiles verified;
  auto written = fuzz::ParseDocument(
      data, size,
      [&](std::string_view) { return PackExtractor(target, kManifest, verified, nullptr).Extract(zip, {}); },
      {ErrorKind::InvalidData});
  std::int32_t found = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(target)) {
    if (item.is_directory()) continue;
    const ManifestEntry* entry = kManifest.Files().Find(item.path().lexically_relative(target).generic_string());
    fuzz::Require(entry != nullptr, "a file the manifest does not list");
    fuzz::Require(Sha256::HashFile(item.path()).Sha256 == entry->Sha256, "a file with other bytes");
    ++found;
  }
  fuzz::Require(!written || *written == found, "the count differs from the files written");
  fuzz::Require(std::distance(std::filesystem::directory_iterator(WorkDir()), {}) == 2, "a file outside the target");
  return 0;
}
