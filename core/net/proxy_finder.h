#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/proxy_choice.h"
#include "net/proxy_rules.h"
#include "platform/environment.h"
#include "platform/system_proxy.h"

namespace vellmar {

/// Decides which proxy the requests to each scheme, host and port go through, once each for the
/// finder's lifetime: the environment's proxy variables when any is set, else the current user's
/// system settings. Their automatic configuration (a script, possibly found on the network) is asked
/// once per host and for at most kAutomaticLimit; after it failed or did not answer in time, the
/// fixed settings decide for the rest of the finder's life. Safe for concurrent use; a caller may wait
/// for another's lookup of the same limit.
class ProxyFinder {
 public:
  static constexpr std::chrono::milliseconds kAutomaticLimit{5000};

  using AutomaticLookup = std::function<std::optional<std::string>(
      const platform::SystemProxySettings& settings, const std::string& url, std::chrono::milliseconds limit)>;

  /// Where the finder reads the settings: the platform's own unless a test gives others.
  struct Sources {
    ProxyRules::Variables Variables = &platform::EnvironmentVariable;
    std::function<std::optional<platform::SystemProxySettings>()> Settings = &platform::CurrentUserProxySettings;
    /// The platform's lookup, remembered for the whole process (see SharedAutomatic).
    AutomaticLookup Automatic = SharedAutomatic;
  };

  /// The platform's lookup of the automatic configuration, asked once per scheme, host and port for
  /// the whole process and never again after it failed: the clients of one process (the launcher's,
  /// a run's own) share one network and one slow search.
  static std::optional<std::string> SharedAutomatic(const platform::SystemProxySettings& settings,
                                                    const std::string& url, std::chrono::milliseconds limit);

  struct Found {
    ProxyChoice Choice;
    /// This was the finder's first request to its scheme, host and port.
    bool First = false;
  };

  /// Over the platform's settings.
  ProxyFinder();
  explicit ProxyFinder(Sources sources);

  /// The proxy of a request to `url`, whose scheme, host and port the caller already took apart.
  Found For(std::string_view scheme, std::string_view host, int port, const std::string& url);

 private:
  ProxyChoice Decide(std::string_view scheme, std::string_view host, const std::string& url);
  std::optional<std::string> Automatic(const platform::SystemProxySettings& settings, const std::string& url);

  Sources m_sources;
  std::mutex m_lock;
  std::map<std::string, ProxyChoice> m_known;
  /// Read at the first request: the environment names a proxy.
  std::optional<bool> m_environment;
  /// Read at the first request that the environment leaves to the system.
  std::optional<std::optional<platform::SystemProxySettings>> m_settings;
  bool m_automaticFailed = false;
};

}  // namespace vellmar
