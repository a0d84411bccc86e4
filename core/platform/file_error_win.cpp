/*
 * Passes the Windows error code, the failed action and the UTF-8 path on to ThrowWindowsError.
 */
#include <windows.h>

#include "base/paths.h"
#include "platform/file_error.h"
#include "platform/windows_error.h"

namespace vellmar::platform {

void ThrowFileError(const char* what, const std::filesystem::path& path, int code) {
  // Windows codes are unsigned, so the int goes back to that type.
  ThrowWindowsError(static_cast<unsigned long>(code), what, PathToUtf8(path));
}

void ThrowLastFileError(const char* what, const std::filesystem::path& path) {
  ThrowWindowsError(GetLastError(), what, PathToUtf8(path));
}

}  // namespace vellmar::platform
