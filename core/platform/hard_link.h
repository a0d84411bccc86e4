#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vellmar::platform {

/// Creates `link` as a new name of the existing file `existing` (both on the same volume). False
/// when the system refuses (another volume, no hard links on the file system, `link` exists, ...).
bool HardLink(const std::filesystem::path& existing, const std::filesystem::path& link) noexcept;

/// How many names the file `path` has; none when it cannot be read.
std::optional<std::uintmax_t> HardLinkCount(const std::filesystem::path& path) noexcept;

/// Moves the file `from` to `to` unless `to` already exists, in one step. Raises an Io error
/// (`to` exists, another volume, ...) and then leaves both names as they were.
void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vellmar::platform
