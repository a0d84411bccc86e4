#pragma once

#include <concepts>
#include <limits>
#include <optional>

namespace vellmar {

/// `a` + `b`, or none when the sum leaves the range of T. For numbers that come from outside
/// (documents, headers), whose sums must never wrap.
template <std::integral T>
constexpr std::optional<T> CheckedAdd(T a, T b) {
  if (b > 0 ? a > std::numeric_limits<T>::max() - b : a < std::numeric_limits<T>::min() - b) return std::nullopt;
  return static_cast<T>(a + b);
}

/// `a` × `b`, or none when the product leaves the range of T.
template <std::integral T>
constexpr std::optional<T> CheckedMul(T a, T b) {
  constexpr T kMax = std::numeric_limits<T>::max();
  constexpr T kMin = std::numeric_limits<T>::min();
  if (a == 0 || b == 0) return T{0};
  bool overflows = a > 0 ? (b > 0 ? a > kMax / b : b < kMin / a) : (b > 0 ? a < kMin / b : b < kMax / a);
  if (overflows) return std::nullopt;
  return static_cast<T>(a * b);
}

}  // namespace vellmar
