/*
 * Implements reading over a POSIX descriptor owned by m_handle, with kClosedHandle marking an
 * object that was moved from. Status and ReadAt both go through the descriptor, so they keep
 * describing the same file after its path is renamed or replaced. The stored path serves only to
 * name the file in read errors.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"
#include "platform/native_handle.h"
#include "platform/read_only_file.h"

namespace vellmar::platform {

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return ReadOnlyFile(fd, path);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kClosedHandle;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kClosedHandle) ::close(static_cast<int>(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kClosedHandle;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (m_handle != kClosedHandle) ::close(static_cast<int>(m_handle));
}

std::optional<ReadOnlyFile::Stamp> ReadOnlyFile::Status() const {
  struct stat status {};
  if (::fstat(static_cast<int>(m_handle), &status) != 0) return std::nullopt;
  // Whole seconds and the nanosecond part are joined before the cast to the clock's own tick: 5 s
  // and 250,000,000 ns give 5.25 s. Any finer remainder is cut off.
  auto sinceEpoch = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
  return Stamp{static_cast<std::uint64_t>(status.st_size),
               std::chrono::system_clock::time_point(
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch))};
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  while (true) {
    ssize_t got = ::pread(static_cast<int>(m_handle), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    // An interrupted read is started again with the same arguments, since nothing was transferred.
    if (errno != EINTR) ThrowFileError("falha ao ler", m_path, errno);
  }
}

}  // namespace vellmar::platform
