#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_io.h"

namespace vellmar::platform {
namespace {

[[noreturn]] void ThrowLastError(const char* what, const std::filesystem::path& path) {
  DWORD error = GetLastError();
  ErrorKind kind = IsLocalDiskError(std::error_code(static_cast<int>(error), std::system_category()))
                       ? ErrorKind::LocalDisk
                       : ErrorKind::Io;
  throw Error(kind, std::string(what) + " " + PathToUtf8(path) + ": erro " + std::to_string(error));
}

}  // namespace

void WriteFileDurably(const std::filesystem::path& path, std::string_view content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastError("falha ao criar", path);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      CloseHandle(file);
      ThrowLastError("falha ao gravar", path);
    }
    data += written;
    left -= written;
  }
  BOOL flushed = FlushFileBuffers(file);
  CloseHandle(file);
  if (!flushed) ThrowLastError("falha ao gravar", path);
}

}  // namespace vellmar::platform
