#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/text_end.h"

namespace vellmar {

/// The whole content of the file at `path` as bytes; none when it cannot be opened or read. With
/// `end` Padded the text is read into a string with room for the padding (see PadTextEnd).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, TextEnd end = TextEnd::Unknown);

/// The size of the regular file (or link to one) at `path`; -1 for anything else or a failure.
std::int64_t FileLength(const std::filesystem::path& path);

}  // namespace vellmar
