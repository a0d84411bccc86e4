#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/paths.h"
#include "platform/file_error.h"
#include "platform/output_file.h"

namespace vellmar::platform {

namespace {

constexpr std::intptr_t kNoOutputFile = -1;

#ifdef __linux__
// Starting the write-back allocates the file's blocks and queues its I/O, which can wait for the
// block queue for milliseconds; a writer that hands this to one background thread goes on with its
// next file at once. The queue holds a copy of each descriptor until its turn. When it is full the
// caller starts the write-back itself, so a slow disk slows the writers instead of piling up
// descriptors.
class WriteBackQueue {
 public:
  static WriteBackQueue& Instance() {
    // Never destroyed: the thread may still be working when the process exits.
    static auto* queue = new WriteBackQueue();
    return *queue;
  }

  void Start(int fd) {
    {
      std::lock_guard lock(m_lock);
      if (m_fds.size() < kCapacity) {
        int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0) {
          m_fds.push_back(copy);
          m_ready.notify_one();
          return;
        }
      }
    }
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

 private:
  static constexpr std::size_t kCapacity = 256;

  WriteBackQueue() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    while (true) {
      int fd = -1;
      {
        std::unique_lock lock(m_lock);
        m_ready.wait(lock, [&] { return !m_fds.empty(); });
        fd = m_fds.front();
        m_fds.pop_front();
      }
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    }
  }

  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<int> m_fds;
};
#endif

}  // namespace

OutputFile OutputFile::Open(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) ThrowFileError("falha ao abrir", path, errno);
  return OutputFile(fd, path);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : m_handle(other.m_handle), m_path(std::move(other.m_path)) {
  other.m_handle = kNoOutputFile;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (m_handle != kNoOutputFile) ::close(static_cast<int>(m_handle));
    m_handle = other.m_handle;
    m_path = std::move(other.m_path);
    other.m_handle = kNoOutputFile;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (m_handle != kNoOutputFile) ::close(static_cast<int>(m_handle));
}

void OutputFile::Write(std::string_view bytes) {
  int fd = static_cast<int>(m_handle);
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ThrowFileError("falha ao gravar", m_path, written < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void OutputFile::StartWriteBack() {
#ifdef __linux__
  WriteBackQueue::Instance().Start(static_cast<int>(m_handle));
#endif
}

void OutputFile::Close() {
  if (m_handle == kNoOutputFile) return;
  int fd = static_cast<int>(m_handle);
  m_handle = kNoOutputFile;
  if (::close(fd) != 0) ThrowFileError("falha ao gravar", m_path, errno);
}

}  // namespace vellmar::platform
