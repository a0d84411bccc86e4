#include <windows.h>

#include <string>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_system_flush.h"

namespace vellmar::platform {

bool FlushFileSystem(const std::filesystem::path& anyPath) {
  std::filesystem::path root = std::filesystem::absolute(anyPath).root_name();
  if (root.empty()) return false;
  std::wstring volume = L"\\\\.\\" + root.wstring();
  // Flushing a volume needs administrator rights; without them the caller's own flushes count.
  HANDLE handle = CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BOOL flushed = FlushFileBuffers(handle);
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (!flushed) {
    ErrorKind kind = IsLocalDiskError(std::error_code(static_cast<int>(error), std::system_category()))
                         ? ErrorKind::LocalDisk
                         : ErrorKind::Io;
    throw Error(kind, "falha ao gravar em disco " + PathToUtf8(anyPath) + ": erro " + std::to_string(error));
  }
  return true;
}

}  // namespace vellmar::platform
