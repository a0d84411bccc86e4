#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vellmar {

/// A SHA-256 digest as its 32 raw bytes. Its text form is 64 lowercase hexadecimal digits; a digest
/// equals a text exactly when the text is its text form.
class Sha256Digest {
 public:
  static constexpr std::size_t kBytes = 32;
  static constexpr std::size_t kHexDigits = 2 * kBytes;

  /// The zero digest.
  Sha256Digest() = default;

  /// The digest whose text form is `hex`; none for anything but 64 of 0-9 a-f.
  static std::optional<Sha256Digest> FromHex(std::string_view hex);
  /// As FromHex, for a text that is known to be a text form (a hash just computed, a validated
  /// document); an Argument error otherwise.
  static Sha256Digest Parse(std::string_view hex);

  /// The 64 lowercase hexadecimal digits.
  std::string Hex() const;
  /// Writes the 64 lowercase hexadecimal digits to `out`.
  void WriteHex(char* out) const;
  const std::array<unsigned char, kBytes>& Bytes() const { return m_bytes; }

  bool operator==(const Sha256Digest&) const = default;
  auto operator<=>(const Sha256Digest&) const = default;
  /// True when `hex` is this digest's text form (letter case counts, as between two texts).
  bool operator==(std::string_view hex) const;

 private:
  std::array<unsigned char, kBytes> m_bytes{};
};

std::ostream& operator<<(std::ostream& out, const Sha256Digest& digest);
void PrintTo(const Sha256Digest& digest, std::ostream* out);

}  // namespace vellmar
