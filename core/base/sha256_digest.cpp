#include "base/sha256_digest.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/error.h"

namespace vellmar {
namespace {

constexpr char kHexDigitChars[] = "0123456789abcdef";

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Per byte of a word of ASCII bytes: the high bit set where the byte lies in [low, high].
constexpr std::uint64_t BytesWithin(std::uint64_t word, unsigned low, unsigned high) {
  std::uint64_t atLeastLow = word + (0x80 - low) * kEveryByte;
  std::uint64_t atMostHigh = (0x80 + high) * kEveryByte - word;
  return atLeastLow & atMostHigh & kHighBits;
}

// Whether all eight bytes are lowercase hexadecimal digits.
bool IsHexWord(std::uint64_t digits) {
  return (digits & kHighBits) == 0 && (BytesWithin(digits, '0', '9') | BytesWithin(digits, 'a', 'f')) == kHighBits;
}

// Eight lowercase hexadecimal digits (the first in the lowest byte) as four bytes (the first in the
// lowest byte).
std::uint32_t HexWordValue(std::uint64_t digits) {
  // '0'-'9' end in their value, 'a'-'f' in their value - 9, and only letters have bit 6 set.
  std::uint64_t nibbles = (digits & 0x0F * kEveryByte) + 9 * ((digits >> 6) & kEveryByte);
  std::uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i) {
    auto high = static_cast<std::uint32_t>(nibbles >> (16 * i)) & 0x0F;
    auto low = static_cast<std::uint32_t>(nibbles >> (16 * i + 8)) & 0x0F;
    bytes |= (high << 4 | low) << (8 * i);
  }
  return bytes;
}

}  // namespace

std::optional<Sha256Digest> Sha256Digest::FromHex(std::string_view hex) {
  if (hex.size() != kHexDigits) return std::nullopt;
  Sha256Digest digest;
  // Eight digits at a time, checked together at the end: manifests carry one digest per file.
  bool valid = true;
  for (std::size_t word = 0; word < kHexDigits / 8; ++word) {
    std::uint64_t digits = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&digits, hex.data() + 8 * word, 8);
    } else {
      for (int i = 7; i >= 0; --i) digits = digits << 8 | static_cast<unsigned char>(hex[8 * word + i]);
    }
    valid = valid && IsHexWord(digits);
    std::uint32_t bytes = HexWordValue(digits);
    for (int i = 0; i < 4; ++i) digest.m_bytes[4 * word + i] = static_cast<unsigned char>(bytes >> (8 * i));
  }
  if (!valid) return std::nullopt;
  return digest;
}

Sha256Digest Sha256Digest::Parse(std::string_view hex) {
  std::optional<Sha256Digest> digest = FromHex(hex);
  if (!digest) throw Error(ErrorKind::Argument, "SHA-256 inválido: \"" + std::string(hex) + "\"");
  return *digest;
}

void Sha256Digest::WriteHex(char* out) const {
  for (unsigned char byte : m_bytes) {
    *out++ = kHexDigitChars[byte >> 4];
    *out++ = kHexDigitChars[byte & 0x0F];
  }
}

std::string Sha256Digest::Hex() const {
  std::string text(kHexDigits, '0');
  WriteHex(text.data());
  return text;
}

bool Sha256Digest::operator==(std::string_view hex) const {
  if (hex.size() != kHexDigits) return false;
  char text[kHexDigits];
  WriteHex(text);
  return hex == std::string_view(text, kHexDigits);
}

std::ostream& operator<<(std::ostream& out, const Sha256Digest& digest) { return out << digest.Hex(); }

void PrintTo(const Sha256Digest& digest, std::ostream* out) { *out << digest; }

}  // namespace vellmar
