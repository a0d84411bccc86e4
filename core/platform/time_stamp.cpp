/*
 * Formats a time point as text, either in local time with milliseconds or in UTC to the second.
 */
#include "platform/time_stamp.h"

#include <fmt/format.h>

#include "platform/system_info.h"

namespace vellmar {

std::string LocalTimeStamp(std::chrono::system_clock::time_point when) {
  // Rounding down, not towards zero, keeps the remainder between 0 and 999 ms before 1970 too:
  // -0.25 s becomes second -1 plus 750 ms.
  auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - seconds).count();
  std::tm local = platform::LocalTime(std::chrono::system_clock::to_time_t(seconds));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, millis);
}

std::string UtcIsoTime(std::chrono::system_clock::time_point when) {
  auto days = std::chrono::floor<std::chrono::days>(when);
  std::chrono::year_month_day date(days);
  // What is left after the whole days is the time of day; system_clock counts in UTC, so no time
  // zone is consulted.
  std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(when - days));
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

}  // namespace vellmar
