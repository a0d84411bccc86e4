/*
 * Starts and watches child processes, and answers questions about other processes by number.
 * StartProcess turns the arguments into one quoted command line, merges the environment and hands
 * the resulting process handle to a Process, which owns it. That open handle keeps the number from
 * being reused while the object lives. WaitFor stores the exit code on first sight of the end, and
 * HasExited, Wait and Kill all build on it. The listing, image path and window queries need no
 * Process and hold nothing between calls.
 */
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <cwctype>
#include <map>

#include "base/error.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/process.h"
#include "platform/windows_error.h"

namespace vellmar::platform {
namespace {

// Both failure values are tested because OpenProcess reports failure with null and
// CreateToolhelp32Snapshot with INVALID_HANDLE_VALUE.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

std::wstring Wide(std::string_view text) { return PathFromUtf8(text).wstring(); }

// The quoting that CommandLineToArgvW and the C runtime undo: each argument comes back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  // An empty argument must take the quoted path, or it would vanish from the command line and
  // shift those after it.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (auto it = argument.begin();; ++it) {
    // Backslashes are special only in front of a quote, so each run is counted first and written
    // once the next character is known.
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // Doubles the run and adds one backslash to escape the quote itself: two backslashes and a
      // quote become five and a quote.
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

std::wstring UpperName(std::wstring name) {
  for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

// The launcher's environment with `extra` added or replaced (names ignore case, as Windows does),
// as a sorted, double-NUL-terminated block.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  // The upper-case key gives both the sorting and the case-blind replacement, while the value
  // keeps the whole NAME=value text as spelled. An extra "path" thus replaces an inherited "Path".
  std::map<std::wstring, std::wstring> variables;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
      std::wstring text(entry);
      // For "=C:=C:\work" the search from index 1 finds the second "=", at 3, and the name is
      // "=C:".
      std::size_t equals = text.find(L'=', 1);  // names of drive variables start with "="
      if (equals == std::wstring::npos) continue;
      variables[UpperName(text.substr(0, equals))] = text;
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [key, value] : extra) variables[UpperName(Wide(key))] = Wide(key) + L"=" + Wide(value);
  std::wstring result;
  for (const auto& [name, text] : variables) {
    result += text;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

// A missing program is NotFound whatever the system reports first: with a missing working folder as
// well, CreateProcess complains about the folder (ERROR_DIRECTORY).
[[noreturn]] void ThrowStartError(const std::filesystem::path& program, DWORD error) {
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed check cannot displace the start
  // error being reported.
  bool missing =
      error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || !std::filesystem::exists(program, ignored);
  ErrorKind kind = missing ? ErrorKind::NotFound : ErrorKind::Io;
  throw Error(kind, "falha ao iniciar " + PathToUtf8(program) + ": " + WindowsErrorText(error));
}

}  // namespace

// The source is left with a null handle, which WaitFor treats as ended and its destructor skips.
Process::Process(Process&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)),
      m_handle(std::exchange(other.m_handle, nullptr)),
      m_exitCode(other.m_exitCode) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // Closing the handle only lets go of the old process, which keeps running if it has not ended.
    if (m_handle) CloseHandle(m_handle);
    m_id = std::exchange(other.m_id, 0);
    m_handle = std::exchange(other.m_handle, nullptr);
    m_exitCode = other.m_exitCode;
  }
  return *this;
}

Process::~Process() {
  if (m_handle) CloseHandle(m_handle);
}

bool Process::HasExited() { return WaitFor(std::chrono::milliseconds(0)); }

bool Process::WaitFor(std::chrono::milliseconds timeout) {
  // Once the code is stored the system is not asked again, which also preserves the -1 that Kill
  // records.
  if (m_exitCode || !m_handle) return true;
  if (WaitForSingleObject(m_handle, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  // Read only after the wait succeeded, so a program that really exits with 259 (STILL_ACTIVE) is
  // not taken for a running one.
  m_exitCode = GetExitCodeProcess(m_handle, &code) ? static_cast<int>(code) : -1;
  return true;
}

int Process::Wait() {
  // INFINITE is 0xFFFFFFFF; it fits the wider millisecond count and the cast in WaitFor turns it
  // back into the same value, a wait without limit.
  WaitFor(std::chrono::milliseconds(INFINITE));
  return m_exitCode.value_or(-1);
}

// A killed process reads as one ended by a signal elsewhere (-1), not by the code it was terminated with.
void Process::Kill() {
  // HasExited comes first so that a process that ended by itself keeps its real code, and so that
  // a null handle never reaches TerminateProcess.
  if (HasExited() || !TerminateProcess(m_handle, 1)) return;
  // TerminateProcess returns before the process is gone; after this wait the caller can rely on
  // its end.
  WaitForSingleObject(m_handle, INFINITE);
  m_exitCode = -1;
}

Process StartProcess(const ProcessStartInfo& info) {
  std::wstring program = info.Program.wstring();
  std::wstring commandLine;
  AppendQuoted(commandLine, program);
  for (const auto& argument : info.Arguments) AppendQuoted(commandLine, Wide(argument));
  std::wstring environment = EnvironmentBlock(info.Environment);
  std::wstring workingDir = info.WorkingDir.wstring();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // CreateProcessW may modify the command line, hence the writable buffer. The flag is required
  // because the environment block holds wide characters, and FALSE keeps the launcher's
  // inheritable handles from the child.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      environment.data(), workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &started)) {
    ThrowStartError(info.Program, GetLastError());
  }
  // Closing the thread handle does not affect the running thread; only the process handle is
  // passed on.
  CloseHandle(started.hThread);
  return Process(static_cast<int>(started.dwProcessId), started.hProcess);
}

void EnsureExecutable(const std::filesystem::path&) {}

std::optional<std::vector<int>> ListProcesses() {
  HandleCloser snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (snapshot.handle == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  std::vector<int> result;
  for (BOOL more = Process32FirstW(snapshot.handle, &entry); more; more = Process32NextW(snapshot.handle, &entry)) {
    result.push_back(static_cast<int>(entry.th32ProcessID));
  }
  return result;
}

std::optional<std::filesystem::path> ProcessImagePath(int id) {
  HandleCloser process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id))};
  if (!process.handle) return std::nullopt;
  wchar_t buffer[1024];
  // Goes in as the buffer's capacity and comes back as the path's length without the NUL; a path
  // that does not fit gives none.
  DWORD length = 1024;
  if (!QueryFullProcessImageNameW(process.handle, 0, buffer, &length)) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, length));
}

std::vector<int> ProcessesNamed(std::string_view name) {
  std::vector<int> result;
  // Names come from the snapshot itself, so processes that OpenProcess would refuse are matched
  // too. A failed snapshot looks the same as no match.
  HandleCloser snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (snapshot.handle == INVALID_HANDLE_VALUE) return result;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::wstring wanted = UpperName(Wide(name));
  for (BOOL more = Process32FirstW(snapshot.handle, &entry); more; more = Process32NextW(snapshot.handle, &entry)) {
    // Only the last extension is dropped: "Game.exe" matches "game", while "my.app.exe" matches
    // "my.app".
    if (UpperName(std::filesystem::path(entry.szExeFile).stem().wstring()) == wanted) {
      result.push_back(static_cast<int>(entry.th32ProcessID));
    }
  }
  return result;
}

namespace {

// Carries the wanted process number into the EnumWindows callback and the answer back out.
struct WindowSearch {
  DWORD id;
  bool found;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // A main window: the process's own, visible and not owned by another window.
  if (owner != search->id || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  search->found = true;
  // Returning FALSE stops the enumeration and makes EnumWindows itself return zero, so the result
  // is read from the struct instead.
  return FALSE;
}

}  // namespace

std::optional<bool> HasVisibleWindow(int id) {
  WindowSearch search{static_cast<DWORD>(id), false};
  EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace vellmar::platform
