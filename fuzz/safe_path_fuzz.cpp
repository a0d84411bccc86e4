// Whatever IsSafePath accepts stays below its root once joined to it, on the platform's own rules.
#include <filesystem>

#include "base/paths.h"
#include "content/asset_manifest.h"
#include "fuzz_document.h"

using namespace vellmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path = fuzz::AsText(data, size);
  if (!AssetManifest::IsSafePath(path)) return 0;
  const std::filesystem::path root = std::filesystem::path("/fuzz") / "root";
  std::filesystem::path relative = PathFromUtf8(path);
  // Three checks, because on Windows "C:a" counts as relative yet has a root name, and "\a" has a
  // root directory; joining either would drop the root.
  fuzz::Require(relative.is_relative() && !relative.has_root_name() && !relative.has_root_directory(),
                "a safe path is absolute");
  std::filesystem::path joined = (root / relative).lexically_normal();
  std::filesystem::path back = joined.lexically_relative(root);
  // Normalizing first exposes climbing: "a/../../b" joins to "/fuzz/b" and comes back as "../b". A
  // lone "." would be the root itself.
  fuzz::Require(!back.empty() && *back.begin() != ".." && *back.begin() != ".", "a safe path leaves its root");
  fuzz::Require(back == relative.lexically_normal(), "joining changes a safe path");
  return 0;
}
