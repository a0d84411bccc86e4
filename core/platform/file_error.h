#pragma once

#include <filesystem>

namespace vellmar::platform {

/// Raises the failure of a file call on `path` as an Error of the code's LocalErrorKind (LocalDisk for
/// a full, read-only or over-quota file system, AccessDenied for a refusal of this path, else Io), with
/// `what`, the path and the system's own text as the message. `code` is an errno value on POSIX, a
/// GetLastError code on Windows.
[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, int code);

/// ThrowFileError with the calling thread's last failure (errno, or GetLastError on Windows).
[[noreturn]] void ThrowLastFileError(const char* what, const std::filesystem::path& path);

}  // namespace vellmar::platform
