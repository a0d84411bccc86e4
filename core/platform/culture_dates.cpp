// The short date patterns and calendars of the interface cultures, as the desktop platforms write
// them, kept as our own table so that every platform shows the same dates.
#include "platform/culture_dates.h"

#include <array>

namespace vellmar::platform {
namespace {

struct CultureDate {
  std::string_view Name;
  std::string_view Pattern;  ///< d, dd, M, MM and yyyy; every other character is written as it is
  int EraOffset;             ///< added to the Gregorian year by the culture's calendar
};

constexpr std::array<CultureDate, 5> kCultures{{
    {"en-US", "M/d/yyyy", 0},
    {"pt-BR", "dd/MM/yyyy", 0},
    {"es-ES", "dd/MM/yyyy", 0},
    {"pl-PL", "dd.MM.yyyy", 0},
    {"th-TH", "d/M/yyyy", 543},  // Thai solar calendar: Buddhist era year
}};

const CultureDate& CultureNamed(std::string_view name) {
  for (const CultureDate& culture : kCultures) {
    if (culture.Name == name) return culture;
  }
  return kCultures.front();
}

void AppendNumber(std::string& out, int value, std::size_t minDigits) {
  std::string digits = std::to_string(value);
  if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string ShortDate(std::string_view culture, int year, int month, int day) {
  const CultureDate& format = CultureNamed(culture);
  std::string out;
  std::string_view pattern = format.Pattern;
  for (std::size_t i = 0; i < pattern.size();) {
    char letter = pattern[i];
    std::size_t run = pattern.find_first_not_of(letter, i);
    std::size_t count = (run == std::string_view::npos ? pattern.size() : run) - i;
    switch (letter) {
      case 'd': AppendNumber(out, day, count); break;
      case 'M': AppendNumber(out, month, count); break;
      case 'y': AppendNumber(out, year + format.EraOffset, count); break;
      default: out.append(count, letter); break;
    }
    i += count;
  }
  return out;
}

}  // namespace vellmar::platform
