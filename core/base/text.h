#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/number_culture.h"

namespace vellmar {

/// White space as the invariant number and trimming rules see it: tab, LF, VT, FF, CR and space.
bool IsSpace(char c);

/// `text` without leading and trailing white space.
std::string_view Trim(std::string_view text);

/// ASCII-only lower-casing; other bytes (UTF-8 sequences included) pass unchanged.
std::string ToLowerAscii(std::string_view text);

/// Equality ignoring the letter case of ASCII letters.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

/// A decimal 32-bit integer with optional surrounding white space and one leading sign; none for
/// anything else, including fractions and values out of range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

/// `value` with one decimal digit (the "0.0" pattern) and the culture's separator, for example
/// "12.5", or "12,5" in a culture that writes a comma.
std::string WithOneDecimal(double value, const NumberCulture& culture = NumberCulture::Current());

/// Bytes as mebibytes with one decimal and " MB", for example "12.5 MB" ("12,5 MB" in a culture
/// that writes a comma).
std::string Mb(std::int64_t bytes, const NumberCulture& culture = NumberCulture::Current());

/// The parts joined with `separator`, without quoting.
std::string Join(std::span<const std::string> parts, std::string_view separator);

}  // namespace vellmar
