#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

/// Bytes as mebibytes with one decimal, for example "12.5 MB".
std::string Mb(std::int64_t bytes);

/// The parts joined with `separator`, without quoting.
std::string Join(std::span<const std::string> parts, std::string_view separator);

}  // namespace vellmar
