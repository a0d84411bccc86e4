/*
 * Reads a resolution text by splitting it at its single "x" and checking both halves against the
 * minimum size.
 */
#include "base/size2.h"

#include "base/text.h"

namespace vellmar {

std::optional<Size2> Size2::Parse(std::string_view text) {
  std::size_t split = text.find('x');
  // A second "x" refuses the text, as in "800x600x2".
  if (split == std::string_view::npos || text.find('x', split + 1) != std::string_view::npos) return std::nullopt;
  auto width = ParseInt32(text.substr(0, split));
  auto height = ParseInt32(text.substr(split + 1));
  if (!width || !height || *width < 640 || *height < 480) return std::nullopt;
  return Size2{*width, *height};
}

}  // namespace vellmar
