/*
 * Parses a typed rate into bytes per second and offers the same parser as an option check, so both
 * accept the same texts.
 */
#include "byte_rate_option.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace vellmar::store {

namespace {

constexpr double kMostBytesPerSecond = 1125899906842624.0;  // 1 PiB/s

std::optional<double> MultiplierOf(char suffix) {
  switch (std::toupper(static_cast<unsigned char>(suffix))) {
    case 'K': return 1024.0;
    case 'M': return 1048576.0;
    case 'G': return 1073741824.0;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<double> ParseByteRate(std::string_view text) {
  // Requiring a leading digit rules out "-1", ".5", "inf" and "nan" before any parsing.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  double multiplier = 1;
  if (!std::isdigit(static_cast<unsigned char>(text.back()))) {
    std::optional<double> suffix = MultiplierOf(text.back());
    if (!suffix) return std::nullopt;
    multiplier = *suffix;
    // Leaves only the number: "1.5G" becomes 1.5, later multiplied to 1610612736.
    text.remove_suffix(1);
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The end check refuses leftovers: "10KM" loses its M, and parsing then stops at the K.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  value *= multiplier;
  // Checked after multiplying, so the limit applies to the final rate; exactly 1 PiB/s still
  // passes.
  if (!std::isfinite(value) || value > kMostBytesPerSecond) return std::nullopt;
  return value;
}

CLI::Validator ByteRateValidator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ParseByteRate(text)) return {};
        return "must be bytes per second with an optional K, M or G suffix, e.g. 500K, 10M, 1.5G (0 = no limit)";
      },
      "RATE");
}

}  // namespace vellmar::store
