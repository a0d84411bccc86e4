#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellmar::platform {

/// How to start a program: directly (never through a shell), each argument passed as one
/// argument, in `WorkingDir`, with the launcher's environment plus `Environment` (a variable
/// given here replaces one of the same name).
struct ProcessStartInfo {
  std::filesystem::path Program;
  std::vector<std::string> Arguments;
  std::filesystem::path WorkingDir;
  std::vector<std::pair<std::string, std::string>> Environment;

  bool operator==(const ProcessStartInfo&) const = default;
};

struct ChildExit;

/// A process started by StartProcess. Dropping the object neither ends nor waits for the process.
/// Where ended children linger until collected (POSIX), the process is collected as soon as it
/// ends, whether or not anybody asks about it.
class Process {
 public:
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  int Id() const { return m_id; }
  /// True once the process has ended.
  bool HasExited();
  /// Waits up to `timeout` for the end; true when the process has ended.
  bool WaitFor(std::chrono::milliseconds timeout);
  /// Waits for the end and gives the exit code (-1 when it ended by a signal).
  int Wait();
  /// Ends the process at once; no effect when it has already ended.
  void Kill();

 private:
  friend Process StartProcess(const ProcessStartInfo& info);
  Process(int id, void* handle) : m_id(id), m_handle(handle) {}

  int m_id = 0;
  void* m_handle = nullptr;  // the Windows process handle; unused elsewhere
  std::optional<int> m_exitCode;
  std::shared_ptr<ChildExit> m_exit;  // filled by the POSIX collector; unused elsewhere
};

/// Starts `info`. A missing program, a refused access or a bad executable raises an Io error (NotFound
/// for a missing program) whose message names the program.
Process StartProcess(const ProcessStartInfo& info);

/// Gives the owner the right to execute `program` when it lacks it (downloaded files carry no mode
/// bits). Does nothing where files have no execute bit. Failures are ignored: the start reports them.
void EnsureExecutable(const std::filesystem::path& program);

/// The numbers of all processes of the machine that have not ended, in the order the system lists
/// them (an ended process that its parent has not collected yet is left out); none when the list
/// cannot be read.
std::optional<std::vector<int>> ListProcesses();

/// The full path of the process's executable; none when the process cannot be queried.
std::optional<std::filesystem::path> ProcessImagePath(int id);

/// The processes whose name (the executable's file name without its extension) equals `name`,
/// letter case ignored.
std::vector<int> ProcessesNamed(std::string_view name);

/// Whether the process shows a visible top-level window: true or false, or none when the display
/// system cannot tell (then the caller's own deadline decides).
std::optional<bool> HasVisibleWindow(int id);

}  // namespace vellmar::platform
