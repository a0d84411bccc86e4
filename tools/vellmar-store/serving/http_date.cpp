/*
 * Writes HTTP dates in one form and reads them in three. Parse tells the forms apart by the place
 * of the comma, splits the rest into words and hands them to the function for that form, which
 * picks out the fields by position. All three end in Compose, where month, day and time are
 * checked together, and a failure at any step comes back as none.
 */
#include "serving/http_date.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <vector>

#include "base/text.h"

namespace vellmar::store {
namespace {

// An index here is the month's number less one, which both MonthOf and Format rely on.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because weekday::c_encoding numbers it 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Empty pieces are dropped, so doubled separators leave no trace and callers that care must check
// lengths themselves. The views point into `text` and must not outlive it.
std::vector<std::string_view> Words(std::string_view text, char separator) {
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The whole text must be a number. from_chars accepts a leading minus, so without the last check
// "-5" would pass as a two-digit field.
std::optional<int> Digits(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-') return std::nullopt;
  return value;
}

// The comparison is exact, so "nov" or "NOV" is no month.
std::optional<unsigned> MonthOf(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return static_cast<unsigned>(i + 1);
  }
  return std::nullopt;
}

/// "08:49:37" as the time of day.
std::optional<std::chrono::seconds> TimeOfDay(std::string_view text) {
  std::vector<std::string_view> parts = Words(text, ':');
  // The length catches what Words hides: "08:49:37:" still has three parts but nine characters.
  if (parts.size() != 3 || text.size() != 8) return std::nullopt;
  std::optional<int> hour = Digits(parts[0], 2, 2), minute = Digits(parts[1], 2, 2), second = Digits(parts[2], 2, 2);
  // A leap second (60) is allowed by the grammar and lands on the next second.
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  return std::chrono::hours(*hour) + std::chrono::minutes(*minute) + std::chrono::seconds(*second);
}

// The day comes in unchecked, so that callers can pass on the result of Digits as it is.
std::optional<std::chrono::sys_seconds> Compose(int year, std::string_view monthName, std::optional<int> day,
                                                std::string_view timeText) {
  std::optional<unsigned> month = MonthOf(monthName);
  std::optional<std::chrono::seconds> time = TimeOfDay(timeText);
  if (!month || !day || !time) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(*month),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // Digits lets through day 00 or 31 Feb; only here are day, month and year checked against each
  // other.
  if (!date.ok()) return std::nullopt;
  // With a leap second, 31 Dec 23:59:60 adds 86,400 seconds and gives 1 Jan 00:00:00.
  return std::chrono::sys_days(date) + *time;
}

/// "06 Nov 1994 08:49:37 GMT", what follows "Sun, ".
std::optional<std::chrono::sys_seconds> PreferredForm(const std::vector<std::string_view>& words) {
  if (words.size() != 5 || words[4] != "GMT") return std::nullopt;
  std::optional<int> year = Digits(words[2], 4, 4);
  if (!year) return std::nullopt;
  return Compose(*year, words[1], Digits(words[0], 2, 2), words[3]);
}

/// "06-Nov-94 08:49:37 GMT", what follows "Sunday, ".
std::optional<std::chrono::sys_seconds> ObsoleteForm(const std::vector<std::string_view>& words) {
  if (words.size() != 3 || words[2] != "GMT") return std::nullopt;
  std::vector<std::string_view> date = Words(words[0], '-');
  // "06-Nov-94" has nine characters; a doubled hyphen, which Words would swallow, makes it longer.
  if (date.size() != 3 || words[0].size() != 9) return std::nullopt;
  // By the pivot below, 69 becomes 2069 and 70 becomes 1970.
  std::optional<int> year = Digits(date[2], 2, 2);
  if (!year) return std::nullopt;
  // Two-digit years name the most recent such year that is not more than 50 years ahead; this
  // server's own clock is far from both ends of that window, so a fixed pivot suffices.
  int fullYear = *year < 70 ? 2000 + *year : 1900 + *year;
  return Compose(fullYear, date[1], Digits(date[0], 2, 2), words[1]);
}

/// "Sun Nov  6 08:49:37 1994".
std::optional<std::chrono::sys_seconds> AsctimeForm(const std::vector<std::string_view>& words) {
  if (words.size() != 5) return std::nullopt;
  std::optional<int> year = Digits(words[4], 4, 4);
  if (!year) return std::nullopt;
  // The day may have one digit here, since Words has dropped the space that pads it.
  return Compose(*year, words[1], Digits(words[2], 1, 2), words[3]);
}

}  // namespace

std::string HttpDate::Format(std::chrono::sys_seconds time) {
  // Rounding down keeps times before 1970 right: one second before the epoch falls on 31 Dec 1969
  // at 23:59:59, not on a negative clock time.
  std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
  std::chrono::year_month_day date(day);
  std::chrono::hh_mm_ss clock(time - day);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kWeekdays[std::chrono::weekday(day).c_encoding()],
                     static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

std::optional<std::chrono::sys_seconds> HttpDate::Parse(std::string_view text) {
  text = Trim(text);
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return AsctimeForm(Words(text, ' '));
  std::vector<std::string_view> words = Words(text.substr(comma + 1), ' ');
  // "Sun," has its comma at index 3, while the shortest full weekday names, such as "Sunday", put
  // it at 6.
  return comma == 3 ? PreferredForm(words) : ObsoleteForm(words);
}

}  // namespace vellmar::store
