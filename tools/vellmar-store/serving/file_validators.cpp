/*
 * Derives a file's entity tag and modification date from its URL path, size and write time alone,
 * without reading its content.
 */
#include "serving/file_validators.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "content/asset_manifest.h"

namespace vellmar::store {

bool FileValidators::IsObjectPath(std::string_view urlPath) {
  std::size_t slash = urlPath.rfind('/');
  if (slash == std::string_view::npos) return false;
  std::string_view name = urlPath.substr(slash + 1);
  std::string_view folders = urlPath.substr(0, slash);
  if (!AssetManifest::IsSha256(name) || !folders.ends_with("/" + std::string(name.substr(0, 2)))) return false;
  // Drops the slash and the two digits just checked: "/objects/ab" becomes "/objects".
  folders.remove_suffix(3);
  return folders == "/objects" || folders.ends_with("/objects");
}

FileValidators FileValidators::Of(std::string_view urlPath, std::uint64_t size,
                                  std::chrono::system_clock::time_point modified,
                                  std::chrono::system_clock::time_point now) {
  // A write at 10.0 s is unsettled when seen at 10.4 s and settled from 11.0 s on; a write time in
  // the future is unsettled too.
  bool settled = modified + std::chrono::seconds(1) <= now;
  FileValidators validators;
  validators.LastModified = std::chrono::floor<std::chrono::seconds>(std::min(modified, now));
  validators.LastModifiedStrong = settled;
  if (IsObjectPath(urlPath)) {
    // A SHA-256 in hex has 64 digits, so the tail of an accepted path is exactly the hash.
    validators.ETag = {std::string(urlPath.substr(urlPath.size() - 64)), false};
    return validators;
  }
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  // A size of 255 and 4096 ticks give the tag "ff-1000".
  validators.ETag = {fmt::format("{:x}-{:x}", size, ticks), !settled};
  return validators;
}

}  // namespace vellmar::store
