#include <windows.h>

#include <limits>

#include "platform/free_space.h"
#include "platform/long_path.h"

namespace vellmar::platform {

std::optional<std::int64_t> FreeSpace(const std::filesystem::path& anyPath) {
  ULARGE_INTEGER available{};
  // The figure for this user: disk quotas are already subtracted.
  if (!GetDiskFreeSpaceExW(ExtendedLengthPath(anyPath).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  constexpr auto kMax = static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(available.QuadPart > kMax ? kMax : available.QuadPart);
}

}  // namespace vellmar::platform
