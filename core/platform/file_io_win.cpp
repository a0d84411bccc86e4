/*
 * Writes a whole file through one handle, in pieces, and flushes it before closing. Each failure
 * after the open closes the handle before raising, and a partly written file stays in place.
 */
#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_io.h"
#include "platform/long_path.h"
#include "platform/windows_error.h"

namespace vellmar::platform {
namespace {

[[noreturn]] void ThrowError(DWORD error, const char* what, const std::filesystem::path& path) {
  ThrowWindowsError(error, what, PathToUtf8(path));
}

}  // namespace

void WriteFileDurably(const std::filesystem::path& path, std::string_view content) {
  // Share mode 0 keeps others from opening the file until the handle is closed.
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowError(GetLastError(), "falha ao criar", path);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // WriteFile takes a 32-bit count, so at most 1 GiB goes at once: 2.5 GiB is written as 1, 1
    // and 0.5.
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
      DWORD error = GetLastError();
      CloseHandle(file);
      ThrowError(error, "falha ao gravar", path);
    }
    data += written;
    left -= written;
  }
  BOOL flushed = FlushFileBuffers(file);
  // Taken before CloseHandle can change it; it has meaning only when the flush failed.
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!flushed) ThrowError(error, "falha ao gravar", path);
}

}  // namespace vellmar::platform
