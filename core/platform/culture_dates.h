#pragma once

#include <string>
#include <string_view>

namespace vellmar::platform {

/// A calendar date (proleptic Gregorian year, month 1..12, day 1..31) in the short date form ("d")
/// of `culture`, with that culture's own calendar, separators and digits: "pt-BR" 14/03/2026,
/// "en-US" 3/14/2026, "es-ES" 14/03/2026, "pl-PL" 14.03.2026, "th-TH" 14/3/2569 (Buddhist era).
/// Any other culture is written as "en-US".
std::string ShortDate(std::string_view culture, int year, int month, int day);

}  // namespace vellmar::platform
