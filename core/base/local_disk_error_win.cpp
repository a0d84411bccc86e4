#include <windows.h>

#include <system_error>

#include "base/error.h"

namespace vellmar {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED; not every SDK's headers name it.
constexpr DWORD kDiskQuotaExceeded = 1295;

// Windows error codes arrive in the system category; the C runtime's in the generic one.
bool IsLocalDiskWindowsCode(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_WRITE_PROTECT:
    case ERROR_ACCESS_DENIED:
    case kDiskQuotaExceeded:
    case ERROR_NOT_ENOUGH_QUOTA: return true;
    default: return false;
  }
}

}  // namespace

bool IsLocalDiskError(const std::error_code& code) {
  if (code.category() == std::system_category() && IsLocalDiskWindowsCode(code.value())) return true;
  if (code.category() != std::generic_category()) return false;
  auto condition = static_cast<std::errc>(code.value());
  return condition == std::errc::no_space_on_device || condition == std::errc::read_only_file_system ||
         condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted;
}

}  // namespace vellmar
