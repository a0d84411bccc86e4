#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_io.h"

namespace vellmar::platform {
namespace {

[[noreturn]] void ThrowLastError(const char* what, const std::filesystem::path& path) {
  throw Error(ErrorKind::Io, std::string(what) + " " + PathToUtf8(path) + ": erro " + std::to_string(GetLastError()));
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
