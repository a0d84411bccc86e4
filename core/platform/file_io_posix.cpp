/*
 * Writes a whole file and returns only after write, fsync and close have each succeeded. A failure
 * part way leaves the truncated or partly written file in place.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_error.h"
#include "platform/file_io.h"

namespace vellmar::platform {

void WriteFileDurably(const std::filesystem::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowLastFileError("falha ao criar", path);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    // A signal interrupted the call before any byte was written, so the same range is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // close may overwrite errno, which ThrowLastFileError reads.
      int saved = errno;
      ::close(fd);
      errno = saved;
      ThrowLastFileError("falha ao gravar", path);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    ThrowLastFileError("falha ao gravar", path);
  }
  if (::close(fd) != 0) ThrowLastFileError("falha ao gravar", path);
}

}  // namespace vellmar::platform
