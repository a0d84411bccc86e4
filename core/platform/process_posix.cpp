#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/process.h"

extern char** environ;

namespace vellmar::platform {

struct ChildExit {
  std::mutex Mutex;
  std::condition_variable Ended;
  std::optional<int> Code;
};

namespace {

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Waits for the child's end and collects it; -1 when it ended by a signal or was collected elsewhere.
int WaitAndCollect(int id) {
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(id, &status, 0);
  } while (result < 0 && errno == EINTR);
  return result == id ? ExitCodeOf(status) : -1;
}

// Collects the child as soon as it ends: a started game that nobody waits for would otherwise
// stay behind as a zombie for the rest of the session.
void CollectWhenEnded(int id, const std::shared_ptr<ChildExit>& exit) {
  std::thread([id, exit] {
    // Waiting without collecting first keeps the number ours until the code is recorded under
    // the lock, so Kill never signals another process that took the number over.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(exit->Mutex);
    exit->Code = WaitAndCollect(id);
    exit->Ended.notify_all();
  }).detach();
}

// The state letter of /proc/<id>/stat; none when the process is gone.
std::optional<char> ProcessState(std::string_view id) {
  std::ifstream file("/proc/" + std::string(id) + "/stat");
  std::string stat;
  if (!std::getline(file, stat)) return std::nullopt;
  // The command name in parentheses may itself hold ") ": the state follows the last one.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  return stat[close + 2];
}

bool HasEnded(std::string_view id) {
  std::optional<char> state = ProcessState(id);
  return !state || *state == 'Z' || *state == 'X';
}

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || name == key;
    if (!replaced) result.emplace_back(text);
  }
  for (const auto& [key, value] : extra) result.push_back(key + "=" + value);
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// The game gets no descriptor of the launcher (sockets, logs) beyond the standard three; the error
// pipe closes by itself on a successful exec.
void CloseInheritedDescriptors(int keep) {
  if (keep > 3) ::close_range(3, keep - 1, 0);
  if (::close_range(keep + 1, ~0U, 0) == 0) return;
  for (int fd = keep + 1; fd < 65536; ++fd) ::close(fd);
}

// Runs in the forked child: only async-signal-safe calls until execve.
[[noreturn]] void ExecChild(int errorPipe, const char* program, const char* workingDir, char** argv, char** envp) {
  CloseInheritedDescriptors(errorPipe);
  if (workingDir && ::chdir(workingDir) != 0) {
    int error = errno;
    (void)!::write(errorPipe, &error, sizeof error);
    ::_exit(127);
  }
  ::execve(program, argv, envp);
  int error = errno;
  (void)!::write(errorPipe, &error, sizeof error);
  ::_exit(127);
}

std::string FileStem(const std::string& fileName) { return PathToUtf8(PathFromUtf8(fileName).stem()); }

// Both the executable's name and the kernel's short name (which is what a program run through a
// loader such as Wine shows) count.
bool IsNamed(int id, std::string_view name) {
  if (auto image = ProcessImagePath(id); image && EqualsIgnoreCase(PathToUtf8(image->stem()), name)) return true;
  std::ifstream comm("/proc/" + std::to_string(id) + "/comm");
  std::string shortName;
  return std::getline(comm, shortName) && EqualsIgnoreCase(FileStem(shortName), name);
}

}  // namespace

Process::Process(Process&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)),
      m_handle(std::exchange(other.m_handle, nullptr)),
      m_exitCode(other.m_exitCode),
      m_exit(std::move(other.m_exit)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    m_id = std::exchange(other.m_id, 0);
    m_handle = std::exchange(other.m_handle, nullptr);
    m_exitCode = other.m_exitCode;
    m_exit = std::move(other.m_exit);
  }
  return *this;
}

Process::~Process() = default;

bool Process::HasExited() { return WaitFor(std::chrono::milliseconds(0)); }

bool Process::WaitFor(std::chrono::milliseconds timeout) {
  if (!m_exit) return true;
  std::unique_lock lock(m_exit->Mutex);
  return m_exit->Ended.wait_for(lock, timeout, [&] { return m_exit->Code.has_value(); });
}

int Process::Wait() {
  if (!m_exit) return -1;
  std::unique_lock lock(m_exit->Mutex);
  m_exit->Ended.wait(lock, [&] { return m_exit->Code.has_value(); });
  return *m_exit->Code;
}

void Process::Kill() {
  if (!m_exit) return;
  std::lock_guard lock(m_exit->Mutex);
  if (!m_exit->Code) ::kill(m_id, SIGKILL);
}

Process StartProcess(const ProcessStartInfo& info) {
  std::string program = info.Program.string();
  std::string workingDir = info.WorkingDir.string();
  std::vector<std::string> args{program};
  args.insert(args.end(), info.Arguments.begin(), info.Arguments.end());
  std::vector<std::string> env = EnvironmentWith(info.Environment);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    throw Error(ErrorKind::Io, "falha ao iniciar " + PathToUtf8(info.Program) + ": " + std::strerror(errno));
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ExecChild(errorPipe[1], program.c_str(), workingDir.empty() ? nullptr : workingDir.c_str(), argv.data(),
              envp.data());
  }
  int forkError = errno;
  ::close(errorPipe[1]);
  if (pid < 0) {
    ::close(errorPipe[0]);
    throw Error(ErrorKind::Io, "falha ao iniciar " + PathToUtf8(info.Program) + ": " + std::strerror(forkError));
  }
  int childError = 0;
  ssize_t got;
  do {
    got = ::read(errorPipe[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  ::close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    WaitAndCollect(pid);
    ErrorKind kind = childError == ENOENT ? ErrorKind::NotFound : ErrorKind::Io;
    throw Error(kind, "falha ao iniciar " + PathToUtf8(info.Program) + ": " + std::strerror(childError));
  }
  Process process(pid, nullptr);
  process.m_exit = std::make_shared<ChildExit>();
  try {
    CollectWhenEnded(pid, process.m_exit);
  } catch (const std::system_error& error) {
    ::kill(pid, SIGKILL);
    WaitAndCollect(pid);
    throw Error(ErrorKind::Io, "falha ao iniciar " + PathToUtf8(info.Program) + ": " + error.what());
  }
  return process;
}

void EnsureExecutable(const std::filesystem::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR)) return;
  ::chmod(program.c_str(), (info.st_mode & 07777) | S_IXUSR);
}

std::optional<std::vector<int>> ListProcesses() {
  DIR* proc = ::opendir("/proc");
  if (!proc) return std::nullopt;
  std::vector<int> result;
  while (dirent* entry = ::readdir(proc)) {
    std::string_view name(entry->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (HasEnded(name)) continue;
    if (auto id = ParseInt32(name)) result.push_back(*id);
  }
  ::closedir(proc);
  return result;
}

std::optional<std::filesystem::path> ProcessImagePath(int id) {
  std::string link = "/proc/" + std::to_string(id) + "/exe";
  std::string buffer(1024, '\0');
  for (;;) {
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<int> ProcessesNamed(std::string_view name) {
  std::vector<int> result;
  auto ids = ListProcesses();
  if (!ids) return result;
  for (int id : *ids) {
    if (IsNamed(id, name)) result.push_back(id);
  }
  return result;
}

}  // namespace vellmar::platform
