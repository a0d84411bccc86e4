#pragma once

#include <string>

#include "base/error.h"

namespace vellmar::platform {

/// The system's own message for a Windows error code (also a Winsock one), as UTF-8 without the closing
/// line break; "erro N" when the system has no text for it.
std::string WindowsErrorText(unsigned long code);

/// The kind an error code of a local file operation raises (LocalErrorKind): LocalDisk for what stops every
/// write to the volume (disk full, write-protected, quota), AccessDenied for a refusal of the one path (access
/// denied, sharing or lock violation, a file mapped by another program), else Io.
ErrorKind WindowsErrorKind(unsigned long code);

/// Raises the Error for a failed file operation: "<what> <path>: <system message>", of the kind above.
[[noreturn]] void ThrowWindowsError(unsigned long code, const std::string& what, const std::string& path);

}  // namespace vellmar::platform
