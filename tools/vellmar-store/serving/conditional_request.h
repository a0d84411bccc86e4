#pragma once

#include <optional>
#include <string>

#include "serving/file_validators.h"

namespace vellmar::store {

/// The conditional header fields of a GET or HEAD for one file and what they make of its answer.
/// Each field is none when the request lacks it; several lines of one field are joined with ", ".
struct ConditionalRequest {
  std::optional<std::string> IfNoneMatch;
  std::optional<std::string> IfModifiedSince;
  std::optional<std::string> IfRange;

  bool operator==(const ConditionalRequest&) const = default;

  /// Whether the answer is "304 Not Modified". If-None-Match, when present, alone decides: it holds when
  /// it is "*" or one of its tags matches the file's ETag by weak comparison. Otherwise If-Modified-Since
  /// holds when it is a valid date not earlier than the file's Last-Modified. A malformed field never holds.
  bool NotModified(const FileValidators& file) const;

  /// Whether a Range header may be answered with a part of the file. Without If-Range it may. With it,
  /// only when If-Range is the file's ETag by strong comparison, or is exactly the file's Last-Modified
  /// date while that date is strong; any other value means the client's copy is stale and must be
  /// answered with the whole file.
  bool RangeApplies(const FileValidators& file) const;
};

}  // namespace vellmar::store
