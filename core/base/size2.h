#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vellmar {

/// A width by height pair; every resolution of the launcher. Text form "1920x1080".
struct Size2 {
  std::int32_t W = 0;
  std::int32_t H = 0;

  bool operator==(const Size2&) const = default;
  std::string ToString() const { return std::to_string(W) + "x" + std::to_string(H); }
  friend void PrintTo(const Size2& value, std::ostream* out) { *out << value.ToString(); }

  /// Two decimal integers split by one lower-case "x" (white space around each allowed), at
  /// least 640 by 480; none for anything else.
  static std::optional<Size2> Parse(std::string_view text);
};

}  // namespace vellmar
