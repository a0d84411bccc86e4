#include "base/sha256_digest.h"

#include <cstdint>

#include "base/error.h"

namespace vellmar {
namespace {

constexpr char kHexDigitChars[] = "0123456789abcdef";

// The value of a lowercase hexadecimal digit, 0xFF for every other byte.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(0xFF);
  for (int i = 0; i < 16; ++i) table[static_cast<unsigned char>(kHexDigitChars[i])] = static_cast<std::uint8_t>(i);
  return table;
}();

}  // namespace

std::optional<Sha256Digest> Sha256Digest::FromHex(std::string_view hex) {
  if (hex.size() != kHexDigits) return std::nullopt;
  Sha256Digest digest;
  // One test at the end instead of one per digit: a bad digit sets the high bits of its pair.
  unsigned invalid = 0;
  for (std::size_t i = 0; i < kBytes; ++i) {
    unsigned high = kHexValue[static_cast<unsigned char>(hex[2 * i])];
    unsigned low = kHexValue[static_cast<unsigned char>(hex[2 * i + 1])];
    invalid |= high | low;
    digest.m_bytes[i] = static_cast<unsigned char>(high << 4 | (low & 0x0F));
  }
  if (invalid > 0x0F) return std::nullopt;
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
