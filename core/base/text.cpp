/*
 * Small text helpers for trimming, ASCII case, integer parsing, number display and joining. They
 * work byte by byte and ignore the C locale; only the decimal separator varies, through the
 * culture passed in.
 */
#include "base/text.h"

#include <fmt/format.h>

#include <charconv>

namespace vellmar {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string ToLowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Only A-Z are folded; bytes outside ASCII must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars takes a minus sign itself, so without this digit check "+-5" would pass.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  // Sixty-four bits hold the magnitude of "-2147483648", which is one more than INT32_MAX, until
  // the sign is applied.
  std::int64_t magnitude = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, magnitude);
  // Refuses digits that overflow 64 bits and trailing characters, as in "12px".
  if (ec != std::errc() || ptr != end) return std::nullopt;
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string WithOneDecimal(double value, const NumberCulture& culture) {
  std::string text = fmt::format("{:.1f}", value);
  std::size_t point = text.find('.');
  // Infinity and NaN are formatted without a point and stay as they are.
  if (point != std::string::npos) text.replace(point, 1, culture.DecimalSeparator);
  return text;
}

// Counts 1048576 bytes to the MB: 1572864 bytes become "1.5 MB" with the invariant culture.
std::string Mb(std::int64_t bytes, const NumberCulture& culture) {
  return WithOneDecimal(static_cast<double>(bytes) / 1048576.0, culture) + " MB";
}

std::string Join(std::span<const std::string> parts, std::string_view separator) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += separator;
    result += parts[i];
  }
  return result;
}

}  // namespace vellmar
