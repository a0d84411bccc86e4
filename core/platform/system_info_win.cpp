/*
 * Answers questions about the running process and its machine through Win32 calls. Each function
 * works on its own and keeps nothing between calls, so they can be called in any order. Several
 * have a fallback for a call that fails: the current folder, a zero duration, one processor. The
 * processor word is found in two steps, first from the machine's own architecture and then, if
 * that is unknown, from GetNativeSystemInfo.
 */
#include <windows.h>

#include <bit>
#include <optional>
#include <vector>

#include "platform/system_info.h"

namespace vellmar::platform {

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

namespace {

// IsWow64Process2 (Windows 10 1709 and later) tells the machine's own architecture even to an emulated
// process: an x64 build on ARM64 runs emulated, and GetNativeSystemInfo then reports x64.
std::optional<USHORT> NativeMachine() {
  using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  // Found by name at run time, because a static import would keep the program from starting on a
  // Windows without the function. GetModuleHandleW takes no reference, so nothing is released.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto function = kernel != nullptr ? reinterpret_cast<IsWow64Process2Function>(
                                          reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")))
                                    : nullptr;
  USHORT process = 0;
  USHORT native = 0;
  if (function == nullptr || !function(GetCurrentProcess(), &process, &native)) return std::nullopt;
  return native;
}

}  // namespace

std::string SystemName() { return "Windows"; }

bool FoldersTakeOnlyWindowsNames() { return true; }

std::string ProcessorWord() {
  if (std::optional<USHORT> machine = NativeMachine()) {
    switch (*machine) {
      case IMAGE_FILE_MACHINE_I386: return "x86";
      case IMAGE_FILE_MACHINE_ARM64: return "arm64";
      case IMAGE_FILE_MACHINE_AMD64: return "x64";
      default: break;
    }
  }
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64: return "arm64";
    default: return "x64";
  }
}

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // Each set bit is one processor: mask 0b1011 gives 3. The mask is zero when the process has
  // threads in several processor groups, and the system's count is used instead.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

std::filesystem::path ExecutableDir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::filesystem::current_path();
    // A path that fits is reported without its terminator, so its length is below the buffer's
    // size. A length equal to the size means the path was cut, and the buffer grows from 260 to
    // 520 and so on.
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

std::chrono::milliseconds SinceProcessStart() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::chrono::milliseconds(0);
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& time) {
    // The high half is widened before the shift, which would otherwise overflow 32 bits.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // FILETIME counts steps of 100 ns, 10000 to the millisecond: 25,000,000 ticks are 2500 ms.
  return std::chrono::milliseconds(static_cast<long long>((ticks(now) - ticks(created)) / 10000));
}

// The process heap of Windows keeps freed blocks for reuse by itself.
void KeepFreedHeapForReuse() {}

std::tm LocalTime(std::time_t time) {
  std::tm result{};
  localtime_s(&result, &time);
  return result;
}

}  // namespace vellmar::platform
