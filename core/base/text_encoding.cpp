/*
 * Turns a file's raw bytes into UTF-8 according to the mark they open with: UTF-16 goes through a
 * strict converter that gives up at the first malformed unit, and anything else is copied without
 * a check that it is valid UTF-8.
 */
#include "base/text_encoding.h"

#include "base/utf8.h"

namespace vellmar {
namespace {

enum class Endian { Little, Big };

char16_t UnitAt(std::string_view bytes, std::size_t position, Endian endian) {
  auto first = static_cast<unsigned char>(bytes[position]);
  auto second = static_cast<unsigned char>(bytes[position + 1]);
  return endian == Endian::Little ? static_cast<char16_t>(first | second << 8)
                                  : static_cast<char16_t>(first << 8 | second);
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::optional<std::string> FromUtf16(std::string_view bytes, Endian endian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t position = 0; position < bytes.size(); position += 2) {
    char16_t unit = UnitAt(bytes, position, endian);
    // The second half of a pair is consumed further down, so a low surrogate met here has no high
    // one before it.
    if (IsLowSurrogate(unit)) return std::nullopt;
    if (!IsHighSurrogate(unit)) {
      utf8::Append(text, unit);
      continue;
    }
    position += 2;
    if (position >= bytes.size()) return std::nullopt;
    char16_t low = UnitAt(bytes, position, endian);
    if (!IsLowSurrogate(low)) return std::nullopt;
    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    utf8::Append(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
  }
  return text;
}

}  // namespace

std::optional<std::string> DecodeMarkedText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), Endian::Little);
  if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), Endian::Big);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return std::string(bytes);
}

}  // namespace vellmar
