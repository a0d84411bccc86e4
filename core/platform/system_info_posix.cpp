#include <sched.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/system_info.h"

namespace vellmar::platform {

int ProcessId() { return static_cast<int>(::getpid()); }

std::string ProcessorWord() {
  utsname name{};
  if (::uname(&name) != 0) return "x64";
  std::string_view machine = name.machine;
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  return "x64";
}

// POSIX names refuse only "/" and NUL, which no safe path holds.
bool FoldersTakeOnlyWindowsNames() { return false; }

std::string SystemName() {
  utsname name{};
  if (::uname(&name) != 0 || name.sysname[0] == '\0') return "Unix";
  return name.sysname;
}

int UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::filesystem::path ExecutableDir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return exe.parent_path();
}

std::chrono::milliseconds SinceProcessStart() {
  // Field 22 of /proc/self/stat is the start time in clock ticks after boot; the text before it
  // ends with the command name in parentheses, which may itself hold spaces.
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::chrono::milliseconds(0);
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  if (!(fields >> startTicks)) return std::chrono::milliseconds(0);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  double nowSeconds = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  double startSeconds = static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return std::chrono::milliseconds(static_cast<long long>((nowSeconds - startSeconds) * 1000));
}

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
  // Large blocks come from the heap instead of a mapping of their own (32 MiB is the largest
  // threshold glibc takes), and the heap's top is handed back only beyond 256 MiB.
  constexpr int kMapAbove = 32 << 20;
  constexpr int kTrimAbove = 256 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kMapAbove);
  ::mallopt(M_TRIM_THRESHOLD, kTrimAbove);
#endif
}

std::tm LocalTime(std::time_t time) {
  std::tm result{};
  ::localtime_r(&time, &result);
  return result;
}

}  // namespace vellmar::platform
