#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/paths.h"
#include "platform/output_file.h"

namespace vellmar::platform {

namespace {

constexpr std::intptr_t kClosed = -1;

[[noreturn]] void ThrowErrno(const char* what, const std::filesystem::path& path, int error) {
  ErrorKind kind =
      IsLocalDiskError(std::error_code(error, std::generic_category())) ? ErrorKind::LocalDisk : ErrorKind::Io;
  throw Error(kind, std::string(what) + " " + PathToUtf8(path) + ": " + std::strerror(error));
}

}  // namespace

OutputFile OutputFile::Open(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) ThrowErrno("falha ao abrir", path, errno);
  return OutputFile(fd, path);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kClosed;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kClosed) ::close(static_cast<int>(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kClosed;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle != kClosed) ::close(static_cast<int>(m_handle));
}

void OutputFile::Write(std::string_view bytes) {
  int fd = static_cast<int>(m_handle);
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ThrowErrno("falha ao gravar", m_path, written < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void OutputFile::StartWriteBack() {
#ifdef __linux__
  ::sync_file_range(static_cast<int>(m_handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void OutputFile::Close() {
  if (m_handle == kClosed) return;
  int fd = static_cast<int>(m_handle);
  m_handle = kClosed;
  if (::close(fd) != 0) ThrowErrno("falha ao gravar", m_path, errno);
}

}  // namespace vellmar::platform
