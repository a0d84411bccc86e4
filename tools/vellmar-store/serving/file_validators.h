#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "serving/entity_tag.h"

namespace vellmar::store {

/// What a served file's answers carry to let caches revalidate it: its entity tag and its last
/// modification time, each with whether it is strong enough to guard a range.
struct FileValidators {
  EntityTag ETag;
  std::chrono::sys_seconds LastModified;
  /// Whether a byte range may be taken from a cached copy that carries this Last-Modified.
  bool LastModifiedStrong = false;

  bool operator==(const FileValidators&) const = default;

  /// The validators of the file that `urlPath` names, `size` bytes long, last written at `modified`,
  /// as seen at `now`. An object (".../objects/xx/<sha256>") is tagged strongly by its hash, which is
  /// its content. Any other file is tagged by its size and modification time to the clock's resolution,
  /// so that any write changes the tag; that tag and the Last-Modified are weak while the file was
  /// written less than a second ago, since a second write within the file system's time step could
  /// still leave both unchanged. Last-Modified is never later than `now`.
  static FileValidators Of(std::string_view urlPath, std::uint64_t size, std::chrono::system_clock::time_point modified,
                           std::chrono::system_clock::time_point now);

  /// Whether `urlPath` names a content-addressed object: ".../objects/xx/<sha256>" whose folder "xx"
  /// is the hash's first two digits.
  static bool IsObjectPath(std::string_view urlPath);
};

}  // namespace vellmar::store
