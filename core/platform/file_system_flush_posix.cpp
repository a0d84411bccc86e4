/*
 * Flushes the whole file system behind a path by opening the path read-only and handing the
 * descriptor to syncfs. The path must exist, and it may be a folder.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_system_flush.h"

namespace vellmar::platform {

bool FlushFileSystem(const std::filesystem::path& anyPath) {
  int fd = ::open(anyPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw Error(ErrorKind::Io, "falha ao abrir " + PathToUtf8(anyPath) + ": " + std::strerror(errno));
  }
  // syncfs also reports write-back errors of the file system since Linux 5.8.
  int result = ::syncfs(fd);
  // Kept because close may change errno before the failure is reported below.
  int saved = errno;
  ::close(fd);
  if (result != 0) {
    throw Error(LocalErrorKind(std::error_code(saved, std::generic_category())),
                "falha ao gravar em disco " + PathToUtf8(anyPath) + ": " + std::strerror(saved));
  }
  return true;
}

}  // namespace vellmar::platform
