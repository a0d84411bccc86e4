#pragma once

#include <filesystem>
#include <string>

namespace vellmar::platform {

/// The form of `path` to hand to a Windows file function: a path too long for the classic limit
/// (folders stop at 248 characters, files at 260) becomes its full extended-length form
/// ("\\?\C:\..." or "\\?\UNC\server\share\...", separators and "." / ".." resolved, since the
/// system takes such a path literally); any other path is passed on as it is.
std::wstring ExtendedLengthPath(const std::filesystem::path& path);

}  // namespace vellmar::platform
