#pragma once

#include <cstddef>
#include <cstdint>

namespace vellmar {

/// The weak checksum of a block signature: over the n bytes x0..x(n-1) of a window, a = sum of xi
/// and b = sum of (n - i) * xi (both modulo 2^32); the value is the low 16 bits of a with the low
/// 16 bits of b above them. Moving the window one byte costs two additions, so every offset of a
/// file can be tried.
class RollingChecksum {
 public:
  /// The checksum of the `length` bytes at `data`.
  static RollingChecksum Of(const unsigned char* data, std::size_t length) {
    RollingChecksum sum;
    sum.m_length = static_cast<std::uint32_t>(length);
    std::uint32_t weighted = 0;
    Sums(data, length, sum.m_a, weighted);
    sum.m_b = sum.m_length * sum.m_a - weighted;
    return sum;
  }

  /// Adds to `plain` the sum of the bytes and to `weighted` the sum of i * xi (modulo 2^32).
  static void Sums(const unsigned char* data, std::size_t length, std::uint32_t& plain, std::uint32_t& weighted);

  /// Moves the window one byte on: `out` leaves at its start, `in` joins at its end.
  void Roll(unsigned char out, unsigned char in) {
    m_a += static_cast<std::uint32_t>(in) - out;
    m_b += m_a - m_length * out;
  }

  std::uint32_t Value() const { return Combine(m_a, m_b); }

  static std::uint32_t Combine(std::uint32_t a, std::uint32_t b) { return (a & 0xFFFFu) | (b << 16); }

  std::uint32_t A() const { return m_a; }
  std::uint32_t B() const { return m_b; }

 private:
  std::uint32_t m_a = 0;
  std::uint32_t m_b = 0;
  std::uint32_t m_length = 0;
};

}  // namespace vellmar
