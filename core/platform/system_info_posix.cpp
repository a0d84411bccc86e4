#include <sys/utsname.h>
#include <unistd.h>

#include <string_view>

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

std::filesystem::path ExecutableDir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return exe.parent_path();
}

std::tm LocalTime(std::time_t time) {
  std::tm result{};
  ::localtime_r(&time, &result);
  return result;
}

}  // namespace vellmar::platform
