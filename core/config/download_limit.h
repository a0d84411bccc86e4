#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vellmar {

/// The player's download limit in MB/s, kept under "downloadLimitMBps" in the launcher's state file;
/// when stored it takes the place of the configured limit.
class DownloadLimit {
 public:
  /// The limits the player may pick, in MB/s; 0 is no limit.
  static constexpr std::array<std::int32_t, 7> kChoices{0, 1, 2, 5, 10, 20, 50};

  /// The stored limit when it is a whole number of MB/s, 0 or more; none otherwise.
  static std::optional<std::int32_t> Read(const std::filesystem::path& stateFile);
  /// Stores `mbps`, keeping every other key; writes nothing when it is already stored.
  static void Write(const std::filesystem::path& stateFile, std::int32_t mbps);
  /// Forgets the stored limit, keeping every other key, so that the configured one counts again;
  /// writes nothing when none is stored.
  static void Clear(const std::filesystem::path& stateFile);
  /// MB/s in bytes per second, the unit of ByteRateLimiter.
  static double BytesPerSecond(double mbps) { return mbps * 1048576.0; }
};

}  // namespace vellmar
