#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vellmar {

/// The whole content of the file at `path` as bytes; none when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

/// The size of the regular file (or link to one) at `path`; -1 for anything else or a failure.
std::int64_t FileLength(const std::filesystem::path& path);

}  // namespace vellmar
