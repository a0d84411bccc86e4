#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellmar {

/// Text files as editors save them, in UTF-8: `bytes` that open with a UTF-16 byte-order mark
/// (little or big endian, as Windows editors write "Unicode") are converted and lose the mark;
/// a UTF-8 mark is dropped; any other bytes are returned unchanged. None for UTF-16 that is cut
/// short or holds an unpaired surrogate.
std::optional<std::string> DecodeMarkedText(std::string_view bytes);

}  // namespace vellmar
