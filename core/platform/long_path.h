#pragma once

#include <filesystem>
#include <string>

namespace vellmar::platform {

/// The form of `path` to hand to a Windows file function: a path too long for the classic limit
/// (folders stop at 248 characters, files at 260) becomes its full extended-length form
/// ("\\?\C:\..." or "\\?\UNC\server\share\...", separators and "." / ".." resolved, since the
/// system takes such a path literally); any other path is passed on as it is.
/// Every result passes CheckClassicLimit.
std::wstring ExtendedLengthPath(const std::filesystem::path& path);

/// The one checkpoint of the paths handed to Windows file functions. While the environment variable
/// "VELLMAR_STRICT_LONG_PATHS" is set (the Windows tests set it), a `wide` path as long as the
/// classic limit for folders (248 characters) or longer without the extended-length form raises
/// std::filesystem::filesystem_error with ERROR_FILENAME_EXCED_RANGE naming `path`: what Windows
/// answers when long paths are not enabled for the machine (the default), and Wine never does.
void CheckClassicLimit(const std::wstring& wide, const std::filesystem::path& path);

}  // namespace vellmar::platform
