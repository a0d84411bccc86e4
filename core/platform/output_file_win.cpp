/*
 * Writes files through raw Win32 calls, with the handle carried as an integer in OutputFile. Open
 * yields an object that alone owns its handle; Write passes the bytes straight to the system,
 * StartWriteBack flushes them to disk, and Close gives the handle up. The destructor and move
 * assignment also close, but drop a failure silently, so a caller that must know the outcome calls
 * Close itself.
 */
#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_error.h"
#include "platform/long_path.h"
#include "platform/output_file.h"
#include "platform/windows_error.h"

namespace vellmar::platform {

namespace {

// Same bits as INVALID_HANDLE_VALUE, so no handle from a successful open can be mistaken for a
// closed one.
constexpr std::intptr_t kNoOutputFile = -1;

HANDLE AsOutputHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

OutputFile OutputFile::Open(const std::filesystem::path& path, Mode mode) {
  // Append access without general write access makes the system put each write at the end, so no
  // seek is needed.
  DWORD access = mode == Mode::Append ? FILE_APPEND_DATA : GENERIC_WRITE;
  DWORD disposition = mode == Mode::Append ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE file =
      CreateFileW(ExtendedLengthPath(path).c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastFileError("falha ao abrir", path);
  return OutputFile(reinterpret_cast<std::intptr_t>(file), path);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kNoOutputFile;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kNoOutputFile) CloseHandle(AsOutputHandle(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kNoOutputFile;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle != kNoOutputFile) CloseHandle(AsOutputHandle(m_handle));
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in 32 bits, so large input goes in pieces of at most 1 GiB: 2.5 GiB takes
    // writes of 1, 1 and 0.5 GiB when each is accepted whole.
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(AsOutputHandle(m_handle), bytes.data(), chunk, &written, nullptr) || written == 0) {
      ThrowLastFileError("falha ao gravar", m_path);
    }
    bytes.remove_prefix(written);
  }
}

// Ordinary users cannot flush a whole volume on Windows, so the one flush before a state write
// cannot cover downloaded files there; each file is made durable here instead, before it can be
// recorded as verified.
void OutputFile::StartWriteBack() {
  if (!FlushFileBuffers(AsOutputHandle(m_handle))) ThrowLastFileError("falha ao gravar", m_path);
}

void OutputFile::Close() {
  if (m_handle == kNoOutputFile) return;
  HANDLE file = AsOutputHandle(m_handle);
  // Cleared before the close: if the throw below unwinds the object, the destructor must not close
  // the same handle value again.
  m_handle = kNoOutputFile;
  if (!CloseHandle(file)) ThrowLastFileError("falha ao gravar", m_path);
}

}  // namespace vellmar::platform
