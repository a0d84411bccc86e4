#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "net/byte_rate_limiter.h"

namespace vellmar {

/// The download limit as the options overlay edits it: the value picked since the overlay opened,
/// stored in the launcher's state file and handed to the running downloads only on `Save`.
class DownloadLimitChoice {
 public:
  /// Where the limit is stored and applied; without a limiter nothing changes. `ConfiguredMBps` is
  /// the configuration's limit (0 = none), the one `Reset` returns to.
  struct Target {
    std::filesystem::path StateFile;
    std::shared_ptr<ByteRateLimiter> Limiter;
    double ConfiguredMBps = 0;
  };

  explicit DownloadLimitChoice(Target target) : m_target(std::move(target)) {}

  /// The chosen limit in whole MB/s; 0 = none.
  std::int32_t MBps() const { return m_mbps; }
  /// Starts from the limit in force, whether stored or configured.
  void LoadInForce();
  void Pick(std::int32_t mbps);
  /// The configured limit; `Save` then forgets the stored one.
  void Reset();
  /// Stores the choice and, when it differs from the limit in force, applies it and logs
  /// "[launcher] opções: limite de download " + the limit ("10 MB/s") or "desligado".
  void Save(const std::function<void(const std::string&)>& log);

  /// `mbps` as the overlay shows it: whole MB/s, at least 1 while there is a limit.
  static std::int32_t ShownMBps(double mbps);

 private:
  Target m_target;
  std::int32_t m_mbps = 0;
  /// Restored to the configured limit since the overlay opened.
  bool m_isDefault = false;
};

}  // namespace vellmar
