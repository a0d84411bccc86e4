/*
 * Writes each byte as two digits, high half first, so 0x0a gives "0a" and zero bytes give an empty
 * string.
 */
#include "base/hash_digest.h"

namespace vellmar {

std::string HexDigits(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace vellmar
