#pragma once

#include <cstddef>
#include <string>

namespace vellmar {

/// What follows the last byte of a text handed to a parser.
enum class TextEnd {
  /// Nothing is known: the parser reads no byte past the text.
  Unknown,
  /// A NUL byte and then at least kTextEndPadding - 1 more bytes of the same allocation (see
  /// PadTextEnd): the parser may then scan sixteen bytes at a time, aligned, up to that NUL's block.
  Padded,
};

/// Bytes kept readable after a Padded text's end, its NUL included.
inline constexpr std::size_t kTextEndPadding = 16;

/// Makes `text` a Padded one: zero bytes after its end inside its capacity. Costs nothing when the
/// capacity has the room already (a string reserved for it).
inline void PadTextEnd(std::string& text) {
  std::size_t size = text.size();
  text.resize(size + kTextEndPadding);
  text.resize(size);
}

}  // namespace vellmar
