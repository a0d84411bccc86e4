#include <windows.h>

#include "platform/file_system_flush.h"

namespace vellmar::platform {

bool FlushFileSystem(const std::filesystem::path& anyPath) {
  std::error_code error;
  std::filesystem::path root = std::filesystem::absolute(anyPath, error).root_name();
  if (error || root.empty()) return false;
  std::wstring volume = L"\\\\.\\" + root.wstring();
  // Flushing a whole volume needs administrator rights, and some volumes (network shares, Wine's
  // drives) refuse it even then. Either way the files were flushed one by one when they were closed,
  // so a refusal only means the cheap path is not available here.
  HANDLE handle = CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BOOL flushed = FlushFileBuffers(handle);
  CloseHandle(handle);
  return flushed != FALSE;
}

}  // namespace vellmar::platform
