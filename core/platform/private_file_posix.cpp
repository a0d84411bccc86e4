#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/paths.h"
#include "platform/private_file.h"

namespace vellmar::platform {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int code) {
  throw Error(ErrorKind::Io, PathToUtf8(path) + ": " + std::strerror(code));
}

}  // namespace

void WriteNewPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL: an existing file (or a planted link) is never opened and its permissions never inherited.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) Fail(path, errno);
  // The mode given to open is reduced by the umask; an explicit fchmod states it exactly.
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t written = 0;
  while (ok && written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<std::size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  int code = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(path.c_str());
    Fail(path, code);
  }
}

}  // namespace vellmar::platform
