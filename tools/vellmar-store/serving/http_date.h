#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vellmar::store {

/// The dates of HTTP header fields (Date, Last-Modified, If-Modified-Since, If-Range), in UTC seconds.
class HttpDate {
 public:
  /// The preferred form of `time`, for example "Sun, 06 Nov 1994 08:49:37 GMT".
  static std::string Format(std::chrono::sys_seconds time);

  /// The time that `text` names in any of the three forms a recipient must read: the preferred one, the
  /// obsolete "Sunday, 06-Nov-94 08:49:37 GMT" and the C library's "Sun Nov  6 08:49:37 1994"; none for
  /// anything else, an impossible calendar day included. The weekday's name is not checked.
  static std::optional<std::chrono::sys_seconds> Parse(std::string_view text);
};

}  // namespace vellmar::store
