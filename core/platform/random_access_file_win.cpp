/*
 * Implements the file over a Windows handle that m_handle owns until a move or Close replaces it
 * with kClosedHandle. The handle is opened for synchronous use, yet each read and write carries
 * its position in an OVERLAPPED built by At, so none depends on the file pointer left by another.
 * Write counts and read counts are DWORDs, which is why both directions work in limited chunks.
 */
#include <windows.h>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_error.h"
#include "platform/long_path.h"
#include "platform/random_access_file.h"
#include "platform/windows_error.h"
#include "platform/windows_handle.h"

namespace vellmar::platform {

namespace {

// Splits a 64-bit offset into the two 32-bit halves Windows expects: 0x100000005 becomes Offset 5
// and OffsetHigh 1.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
  position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return position;
}

}  // namespace

RandomAccessFile RandomAccessFile::Open(const std::filesystem::path& path) {
  // While this handle is open, others may open the file for reading but not for writing or
  // deleting. OPEN_ALWAYS creates a missing file and leaves an existing one's contents alone.
  HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowLastFileError("falha ao abrir", path);
  return RandomAccessFile(reinterpret_cast<std::intptr_t>(file), path);
}

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kClosedHandle;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kClosedHandle) CloseHandle(AsHandle(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kClosedHandle;
  }
  return *this;
}

RandomAccessFile::~RandomAccessFile() {
  if (m_handle != kClosedHandle) CloseHandle(AsHandle(m_handle));
}

void RandomAccessFile::WriteAt(std::int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    // One call takes at most 0x40000000 bytes (1 GiB), which fits a DWORD; a 3 GiB write goes
    // round the loop at least three times.
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    OVERLAPPED position = At(offset);
    if (!WriteFile(AsHandle(m_handle), bytes.data(), chunk, &written, &position) || written == 0) {
      ThrowLastFileError("falha ao gravar", m_path);
    }
    bytes.remove_prefix(written);
    offset += written;
  }
}

std::size_t RandomAccessFile::ReadAt(std::int64_t offset, std::span<char> buffer) {
  // A larger buffer is filled at most 1 GiB at a time, so a short count does not mean the file has
  // ended.
  DWORD chunk = buffer.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(buffer.size());
  DWORD got = 0;
  OVERLAPPED position = At(offset);
  if (!ReadFile(AsHandle(m_handle), buffer.data(), chunk, &got, &position)) {
    // With an explicit position, reading at or past the end fails with this code instead of
    // succeeding with 0 bytes.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    ThrowLastFileError("falha ao ler", m_path);
  }
  return got;
}

void RandomAccessFile::Resize(std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(AsHandle(m_handle), FileEndOfFileInfo, &end, sizeof end)) {
    ThrowLastFileError("falha ao gravar", m_path);
  }
}

void RandomAccessFile::StartWriteBack(std::int64_t, std::int64_t) {}

// As for OutputFile: the one flush before a state write cannot cover downloaded files on Windows.
void RandomAccessFile::StartWriteBack() {
  // FlushFileBuffers waits for the disk, so unlike the POSIX version this call blocks and can
  // throw.
  if (!FlushFileBuffers(AsHandle(m_handle))) ThrowLastFileError("falha ao gravar", m_path);
}

void RandomAccessFile::Flush() {
  if (!FlushFileBuffers(AsHandle(m_handle))) ThrowLastFileError("falha ao gravar", m_path);
}

void RandomAccessFile::Close() {
  if (m_handle == kClosedHandle) return;
  HANDLE file = AsHandle(m_handle);
  // Cleared first, so a throw below cannot lead the destructor to close the handle a second time.
  m_handle = kClosedHandle;
  if (!CloseHandle(file)) ThrowLastFileError("falha ao gravar", m_path);
}

}  // namespace vellmar::platform
