/*
 * Turns a source folder into an install pack: the listed files are grouped into parts, each part
 * is zipped and hashed by a worker, and a JSON index describes the result. Options, listing and
 * names are checked before the output folder is created. The parts carry the state between the
 * steps: partitioning sets their files and names, the workers fill in size and hash, and the index
 * text reads both, so it can only be made after the workers are done.
 */
#include "games/asset_pack_builder.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/parallel.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "base/text.h"
#include "base/zip_open.h"
#include "content/asset_manifest.h"
#include "content/source_folder.h"
#include "games/asset_pack_index.h"
#include "platform/atomic_file.h"
#include "platform/file_reads.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/file_system_flush.h"
#include "platform/read_only_file.h"
#include "platform/time_stamp.h"

namespace vellmar {

// Seconds is not printed, so the text does not vary with how long a build took.
std::ostream& operator<<(std::ostream& out, const PackBuildResult& result) {
  return out << "PackBuildResult { Parts = " << result.Parts << ", Files = " << result.Files
             << ", Bytes = " << result.Bytes << ", PackBytes = " << result.PackBytes
             << ", IndexName = " << result.IndexName << " }";
}

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSample = 64 * 1024;
constexpr std::size_t kMinSample = 512;

// Entries are lower case and include the dot, because IsCompressedKind lowers the extension before
// it compares.
constexpr std::array<std::string_view, 38> kCompressedKinds{
    ".png", ".jpg", ".jpeg", ".gif", ".webp", ".ktx2", ".avif", ".jxl", ".basis", ".ogg", ".oga", ".opus", ".mp3",
    ".m4a", ".aac", ".flac", ".wma", ".mp4",  ".m4v",  ".webm", ".ogv", ".mkv",   ".mov", ".avi", ".wmv",  ".bik",
    ".zip", ".7z",  ".rar",  ".gz",  ".tgz",  ".bz2",  ".xz",   ".zst", ".lz4",   ".cab", ".br",  ".jar"};

struct Part {
  std::string Name;
  // Points into the file list that Build holds; that vector must outlive the parts and must not
  // grow or be reordered.
  std::vector<const SourceFile*> Files;
  // The sum of the source files' sizes, which Partition holds against the part size; Size is the
  // length of the finished zip.
  std::int64_t Bytes = 0;
  std::int64_t Size = 0;
  std::string Sha256;
};

[[noreturn]] void Refuse(ErrorKind kind, const std::string& message) { throw Error(kind, message); }

std::string QuotedName(const std::string& text) { return "\"" + text + "\""; }

void Validate(const PackBuildOptions& options) {
  AssetManifest::AssertVersion(options.Version);
  // A safe path may still contain folders, so "/" is refused separately: the index lies directly
  // in the output folder, and its stem becomes part of each zip's file name.
  if (!AssetManifest::IsSafePath(options.IndexName) || options.IndexName.find('/') != std::string::npos) {
    Refuse(ErrorKind::Format, "nome de índice inseguro: " + QuotedName(options.IndexName));
  }
  if (options.PartSize <= 0) Refuse(ErrorKind::Argument, "tamanho de parte deve ser positivo");
  SourceFolder::CheckOutput(options.Source, options.Out, "a pasta do pacote fica dentro da pasta de origem: ");
}

/// Fills parts in path order up to the part size, so that a folder's files stay together.
std::vector<Part> Partition(const std::vector<SourceFile>& files, const PackBuildOptions& options) {
  std::string stem = options.IndexName.substr(0, options.IndexName.rfind('.'));
  std::vector<Part> parts;
  for (const auto& file : files) {
    // With a part size of 100, files of 60, 30, 20, 150 and 10 bytes give the parts {60, 30},
    // {20}, {150} and {10}: a file above the limit is never split but gets a part of its own.
    if (parts.empty() || (!parts.back().Files.empty() && parts.back().Bytes + file.Size > options.PartSize)) {
      parts.emplace_back();
    }
    parts.back().Files.push_back(&file);
    parts.back().Bytes += file.Size;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Numbers start at 1 and are padded to three digits: "pack.json" at version "1.2" gives
    // "parts/pack-1.2-001.zip". The 1000th part simply has four digits.
    parts[i].Name = fmt::format("parts/{}-{}-{:03}.zip", stem, options.Version, i + 1);
  }
  return parts;
}

/// Already-compressed kinds by name, and any file whose first 64 KiB deflate by less than 5%:
/// deflating those costs every player an inflate pass for nothing.
bool ShouldStore(const SourceFile& file) {
  if (AssetPackBuilder::IsCompressedKind(file.Path)) return true;
  std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::Open(file.Full);
  std::string sample(std::min<std::int64_t>(file.Size, kSample), '\0');
  // A file that cannot be opened leaves an empty sample and so falls under the minimum below; this
  // test only picks a method and reports no error.
  sample.resize(in ? platform::ReadFullyAt(*in, 0, sample) : 0);
  if (sample.size() < kMinSample) return false;
  // In and out value: the buffer's capacity before compress2, the compressed length after it.
  uLongf packed = compressBound(static_cast<uLong>(sample.size()));
  std::string out(packed, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &packed, reinterpret_cast<const Bytef*>(sample.data()),
                static_cast<uLong>(sample.size()), 1) != Z_OK) {
    return false;
  }
  // For a full sample of 65536 bytes the limit is 62259.2: a result of 62260 bytes means store,
  // 62259 means deflate.
  return static_cast<double>(packed) > 0.95 * static_cast<double>(sample.size());
}

// Reads the error out of the archive, so it must be called before zip_discard frees it.
[[noreturn]] void ZipFailure(zip_t* archive, const fs::path& path) {
  throw Error(ZipWriteErrorKind(archive), "falha ao escrever " + PathToUtf8(path) + ": " + zip_strerror(archive));
}

/// libzip's reason for a failed zip_open and the last system error, which zip_open does not hand back.
std::string ZipOpenError(int code, int systemError) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string first, because zip_error_fini releases the text that zip_error_strerror
  // returned.
  std::string text = std::string(zip_error_strerror(&error)) + " (" + std::strerror(systemError) + ")";
  zip_error_fini(&error);
  return text;
}

void WriteZip(const Part& part, const fs::path& target, const std::stop_token& cancel) {
  int code = 0;
  zip_t* archive = ZipOpen(platform::SystemPath(target), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    // Saved at once, since building the message may overwrite errno.
    int systemError = errno;
    Refuse(ErrorKind::Io, "falha ao criar " + PathToUtf8(target) + ": " + ZipOpenError(code, systemError));
  }
  try {
    for (const SourceFile* file : part.Files) {
      if (cancel.stop_requested()) throw CancelledError();
      // Start 0 and length -1 take the whole file. The loop only registers entries; libzip reads
      // and compresses their data in zip_close, so the source files must stay in place until then.
      zip_source_t* source = zip_source_file(archive, PathToUtf8(platform::SystemPath(file->Full)).c_str(), 0, -1);
      if (!source) ZipFailure(archive, file->Full);
      zip_int64_t index = zip_file_add(archive, file->Path.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        // zip_file_add takes ownership of the source only when it succeeds; after a failure it is
        // still ours to free.
        zip_source_free(source);
        ZipFailure(archive, target);
      }
      auto method = ShouldStore(*file) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
      // The last argument, 0, selects the default compression level.
      if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0) {
        ZipFailure(archive, target);
      }
    }
    // A failed zip_close leaves the archive open, so the handler below may still discard it. After
    // a successful one the handle is gone, so nothing that can throw may follow inside this try.
    if (zip_close(archive) != 0) ZipFailure(archive, target);
  } catch (...) {
    zip_discard(archive);
    throw;
  }
}

// The zip is written and hashed under a ".tmp" name and renamed last, so the final name never
// shows a half-written part. Workers run this at the same time without a lock: each changes only
// its own Part, and the numbered names keep their files apart.
void BuildPart(Part& part, const fs::path& out, const std::stop_token& cancel) {
  fs::path target = out / PathFromUtf8(part.Name);
  fs::path tmp = target;
  tmp += ".tmp";
  platform::CreateDirectories(target.parent_path());
  try {
    WriteZip(part, tmp, cancel);
    Sha256::FileHash hash = platform::HashFile(tmp, cancel);
    part.Size = hash.Size;
    part.Sha256 = std::move(hash.Sha256);
    platform::ReplaceByRename(tmp, target);
  } catch (...) {
    // The overload with an error code keeps a failed delete from replacing the exception being
    // rethrown.
    std::error_code ignored;
    platform::Remove(tmp, ignored);
    throw;
  }
}

std::string IndexText(const PackBuildOptions& options, const std::vector<Part>& parts, std::int32_t files,
                      std::int64_t bytes) {
  JsonValue list = JsonValue::Array();
  for (const auto& part : parts) {
    JsonValue item = JsonValue::Object();
    item.Add("name", JsonValue::String(part.Name));
    item.Add("size", JsonValue::Number(part.Size));
    item.Add("sha256", JsonValue::String(part.Sha256));
    item.Add("files", JsonValue::Number(static_cast<std::int64_t>(part.Files.size())));
    item.Add("bytes", JsonValue::Number(part.Bytes));
    list.Push(std::move(item));
  }
  JsonValue root = JsonValue::Object();
  root.Add("format", JsonValue::Number(AssetPackIndex::kFormat));
  root.Add("version", JsonValue::String(options.Version));
  // The build time goes into the index, so two builds of the same folder can differ here.
  root.Add("created", JsonValue::String(UtcIsoTime(std::chrono::system_clock::now())));
  root.Add("files", JsonValue::Number(files));
  root.Add("bytes", JsonValue::Number(bytes));
  root.Add("parts", std::move(list));
  return JsonWriter::Indented(root) + "\r\n";
}

int PackWorkers(const PackBuildOptions& options) {
  if (options.Parallel > 0) return options.Parallel;
  // hardware_concurrency may return 0 when the count is unknown; one worker is the least.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

bool AssetPackBuilder::IsCompressedKind(std::string_view path) {
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  // A dot in a folder name is no extension: "a.zip/readme" gives false, while "img/A.PNG" is
  // looked up as ".png".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string extension = ToLowerAscii(path.substr(dot));
  return std::find(kCompressedKinds.begin(), kCompressedKinds.end(), extension) != kCompressedKinds.end();
}

// Tells input that was turned down, such as a bad version, index name or file name, from failures
// during the work, such as an Io error.
bool AssetPackBuilder::IsRefusal(const std::exception& error) {
  ErrorKind kind = KindOf(error);
  return kind == ErrorKind::Format || kind == ErrorKind::Argument;
}

PackBuildResult AssetPackBuilder::Build(const PackBuildOptions& options) {
  auto start = std::chrono::steady_clock::now();
  Validate(options);
  std::vector<SourceFile> files = SourceFolder::List(options.Source, options.Cancel, options.Symlinks);
  if (files.empty()) Refuse(ErrorKind::Argument, "pasta de origem sem arquivos: " + PathToUtf8(options.Source));
  if (options.UnsafeNames == WindowsUnsafeNames::Refuse) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const SourceFile& file : files) paths.push_back(file.Path);
    // Throws UnsafeNamesError, whose kind is Format, so IsRefusal counts it as a refusal.
    WindowsNames::Require(paths);
  }
  std::vector<Part> parts = Partition(files, options);

  platform::CreateDirectories(options.Out);
  ParallelForEach(parts, PackWorkers(options), options.Cancel,
                  [&](Part& part, const std::stop_token& token) { BuildPart(part, options.Out, token); });

  PackBuildResult result;
  result.Parts = static_cast<std::int32_t>(parts.size());
  result.Files = static_cast<std::int32_t>(files.size());
  // Bytes and Files must be set before IndexText is called below, which writes them as the pack's
  // totals.
  for (const auto& file : files) result.Bytes += file.Size;
  for (const auto& part : parts) result.PackBytes += part.Size;
  result.IndexName = options.IndexName;
  // The parts must be on disk before an index that names them can be seen.
  platform::FlushFileSystem(options.Out);
  AtomicFile::ReplaceWithSuffix(options.Out / PathFromUtf8(options.IndexName),
                                IndexText(options, parts, result.Files, result.Bytes), ".tmp");
  result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace vellmar
