#pragma once

#include <chrono>
#include <string>

namespace vellmar {

/// Local time as "yyyy-MM-dd HH:mm:ss.fff" (24-hour clock, milliseconds), as in the log.
std::string LocalTimeStamp(std::chrono::system_clock::time_point when);

/// UTC time as ISO 8601 with seconds, for example "2026-03-14T18:05:09Z".
std::string UtcIsoTime(std::chrono::system_clock::time_point when);

}  // namespace vellmar
