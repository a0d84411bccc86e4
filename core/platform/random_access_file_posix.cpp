/*
 * Implements the file over a POSIX descriptor that m_handle owns. Each transfer passes its own
 * offset to pread or pwrite, so the descriptor's shared position plays no part and callers need no
 * seek or lock between them. Moving or closing sets m_handle to kClosedHandle, the mark by which
 * the destructor, assignment and Close leave a descriptor alone. Flush has to come after the
 * writes it is meant to cover.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_error.h"
#include "platform/native_handle.h"
#include "platform/random_access_file.h"

namespace vellmar::platform {

RandomAccessFile RandomAccessFile::Open(const std::filesystem::path& path) {
  // Without O_TRUNC an existing file keeps its bytes; O_CLOEXEC keeps the descriptor out of
  // programs started later.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileError("falha ao abrir", path, errno);
  return RandomAccessFile(fd, path);
}

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept
    : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kClosedHandle;
}

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kClosedHandle) ::close(static_cast<int>(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kClosedHandle;
  }
  return *this;
}

RandomAccessFile::~RandomAccessFile() {
  if (m_handle != kClosedHandle) ::close(static_cast<int>(m_handle));
}

void RandomAccessFile::WriteAt(std::int64_t offset, std::string_view bytes) {
  int fd = static_cast<int>(m_handle);
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // A zero result sets no errno, so ENOSPC is supplied, and throwing here keeps the loop from
    // spinning.
    if (written <= 0) ThrowFileError("falha ao gravar", m_path, written < 0 ? errno : ENOSPC);
    // A short write goes on where it stopped: 4 of 10 bytes written at 100 leave 6 for offset 104.
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
}

std::size_t RandomAccessFile::ReadAt(std::int64_t offset, std::span<char> buffer) {
  while (true) {
    ssize_t got = ::pread(static_cast<int>(m_handle), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) ThrowFileError("falha ao ler", m_path, errno);
  }
}

void RandomAccessFile::Resize(std::int64_t size) {
  if (::ftruncate(static_cast<int>(m_handle), static_cast<off_t>(size)) != 0)
    ThrowFileError("falha ao gravar", m_path, errno);
}

void RandomAccessFile::StartWriteBack([[maybe_unused]] std::int64_t offset, [[maybe_unused]] std::int64_t length) {
#ifdef __linux__
  ::sync_file_range(static_cast<int>(m_handle), static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#endif
}

// For sync_file_range a length of 0 means through to the end of the file.
void RandomAccessFile::StartWriteBack() { StartWriteBack(0, 0); }

void RandomAccessFile::Flush() {
  while (::fdatasync(static_cast<int>(m_handle)) != 0) {
    if (errno != EINTR) ThrowFileError("falha ao gravar", m_path, errno);
  }
}

void RandomAccessFile::Close() {
  if (m_handle == kClosedHandle) return;
  int fd = static_cast<int>(m_handle);
  // Marked closed before the call, so that when a failure throws, the destructor does not close a
  // descriptor number another open may have taken.
  m_handle = kClosedHandle;
  if (::close(fd) != 0) ThrowFileError("falha ao gravar", m_path, errno);
}

}  // namespace vellmar::platform
