#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "base/sha256.h"
#include "base/text_end.h"

namespace vellmar::platform {

// Whole-file reads of content paths, for paths of any length (the platform's own files under them).

/// The whole content of the file at `path` as bytes; none when it cannot be opened or read (a folder
/// included). With `end` Padded the text is read into a string with room for the padding (see
/// PadTextEnd).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, TextEnd end = TextEnd::Unknown);

/// Reads the whole file and returns its SHA-256 digest and length. Raises an Io error when the file
/// cannot be opened or read, CancelledError when `cancel` is signalled between blocks.
Sha256::FileHash HashFile(const std::filesystem::path& path, const std::stop_token& cancel = {});

}  // namespace vellmar::platform
