#include <windows.h>

#include <cerrno>
#include <system_error>

#include "base/error.h"
#include "base/file_refusal.h"

namespace vellmar {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED; not every SDK's headers name it.
constexpr DWORD kDiskQuotaExceeded = 1295;

ErrorKind WindowsCodeKind(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_WRITE_PROTECT:
    case kDiskQuotaExceeded: return ErrorKind::LocalDisk;
    // A file held by another program (an antivirus scanner holds a new file for seconds), locked, mapped or
    // about to be deleted refuses this path only.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING:
    case ERROR_USER_MAPPED_FILE: return ErrorKind::AccessDenied;
    default: return ErrorKind::Io;
  }
}

// A reserved device name ("CON", "aux.txt") opens the device instead of a file, whose handle then refuses
// file calls as invalid; a name with a trailing dot or a character Windows refuses is an invalid name or
// parameter.
FileRefusal WindowsCodeRefusal(DWORD code) {
  switch (code) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER: return FileRefusal::NameNotAllowed;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING:
    case ERROR_USER_MAPPED_FILE: return FileRefusal::InUse;
    case ERROR_WRITE_PROTECT: return FileRefusal::ReadOnly;
    case ERROR_ACCESS_DENIED: return FileRefusal::NoPermission;
    default: return FileRefusal::None;
  }
}

ErrorKind RuntimeCodeKind(int code) {
  switch (code) {
    case ENOSPC:
    case EROFS: return ErrorKind::LocalDisk;
    case EACCES:
    case EPERM: return ErrorKind::AccessDenied;
    default: return ErrorKind::Io;
  }
}

}  // namespace

// Windows error codes arrive in the system category; the C runtime's errno values in the generic one.
ErrorKind LocalErrorKind(const std::error_code& code) {
  if (code.category() == std::system_category()) return WindowsCodeKind(static_cast<DWORD>(code.value()));
  if (code.category() == std::generic_category()) return RuntimeCodeKind(code.value());
  return ErrorKind::Io;
}

FileRefusal LocalRefusalOf(const std::error_code& code) {
  if (code.category() == std::system_category()) return WindowsCodeRefusal(static_cast<DWORD>(code.value()));
  if (code.category() != std::generic_category()) return FileRefusal::None;
  return ErrnoRefusal(code.value());
}

}  // namespace vellmar
