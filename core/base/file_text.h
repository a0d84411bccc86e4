#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vellmar {

/// The whole content of the file at `path` as bytes; none when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace vellmar
