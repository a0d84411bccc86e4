#pragma once

#include <filesystem>

namespace vellmar::platform {

/// Whether the folder `dir` finds a name whatever its letter case, so that "Readme.txt" and
/// "README.txt" are one file there: always on Windows; elsewhere where the folder's file system
/// says so (a vfat, exFAT or NTFS mount, an ext4 casefold folder, a default macOS volume). Probes
/// `dir` once per call: an entry of it looked up under another case, or, in an empty folder, a probe
/// file made and removed again. False when the probe cannot tell (a folder that cannot be read or
/// written).
bool IgnoresLetterCase(const std::filesystem::path& dir) noexcept;

/// Renames the file or folder `from` to `to`, two names in one folder that differ in letter case
/// only, so that the entry carries the letter case of `to` afterwards, also in a folder that
/// ignores case (where a plain rename may leave the name as it was). Raises an Io error when the
/// system refuses, and then leaves the entry under its old name.
void RenameLetterCase(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vellmar::platform
