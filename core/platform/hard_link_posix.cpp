#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/paths.h"
#include "platform/hard_link.h"

namespace vellmar::platform {

bool HardLink(const std::filesystem::path& existing, const std::filesystem::path& link) noexcept {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

std::optional<std::uintmax_t> HardLinkCount(const std::filesystem::path& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_nlink);
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) {
    throw Error(ErrorKind::Io, "falha ao mover para " + PathToUtf8(to) + ": " + std::strerror(errno));
  }
#endif
  // File systems without an atomic no-replace rename: a second name, then the first one dropped.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return;
  }
  if (errno == EPERM || errno == EOPNOTSUPP) {
    // No hard links either: a look before the rename is the best such a file system allows.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
      errno = EEXIST;
    } else if (errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0) {
      return;
    }
  }
  throw Error(ErrorKind::Io, "falha ao mover para " + PathToUtf8(to) + ": " + std::strerror(errno));
}

}  // namespace vellmar::platform
