#include <sys/statvfs.h>

#include <limits>

#include "platform/free_space.h"

namespace vellmar::platform {

std::optional<std::int64_t> FreeSpace(const std::filesystem::path& anyPath) {
  struct statvfs info {};
  if (::statvfs(anyPath.c_str(), &info) != 0) return std::nullopt;
  // Blocks available to unprivileged writers, not the free blocks that only root may use.
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  unsigned long long blocks = info.f_bavail;
  unsigned long long blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (blockSize != 0 && blocks > kMax / blockSize) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * blockSize);
}

}  // namespace vellmar::platform
