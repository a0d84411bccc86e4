#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/lock_file.h"

namespace vellmar::platform {

std::optional<LockFile> LockFile::TryAcquire(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  // The previous holder may have removed the file between our open and our lock; a lock on a file
  // that is no longer at `path` would not exclude the next process, so it does not count.
  struct stat held {
  }, current{};
  if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &current) != 0 || held.st_ino != current.st_ino ||
      held.st_dev != current.st_dev) {
    ::close(fd);
    return std::nullopt;
  }
  return LockFile(path, fd);
}

LockFile::LockFile(LockFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_handle(std::exchange(other.m_handle, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_path = std::move(other.m_path);
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

LockFile::~LockFile() { Release(); }

void LockFile::Release() {
  if (m_handle < 0) return;
  // Removed while still locked, so that no one can lock this file after us.
  ::unlink(m_path.c_str());
  ::close(static_cast<int>(m_handle));
  m_handle = -1;
}

}  // namespace vellmar::platform
