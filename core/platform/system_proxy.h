#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vellmar::platform {

/// The current user's proxy settings as the system keeps them for every program (on Windows, the
/// Internet settings). Texts stand as the system wrote them; empty when not set.
struct SystemProxySettings {
  /// Look for a configuration script on the network (WPAD).
  bool AutoDetect = false;
  /// The address of a configuration script (PAC).
  std::string AutoConfigUrl;
  /// "host:port" for every scheme, or entries per scheme: "http=host:port;https=host:port".
  std::string Proxy;
  /// Hosts reached without the proxy: names with "*" wildcards and "<local>", separated by ";".
  std::string Bypass;

  bool operator==(const SystemProxySettings&) const = default;
};

/// The current user's settings; none where the system keeps none (POSIX systems, whose programs
/// read the environment) or they cannot be read.
std::optional<SystemProxySettings> CurrentUserProxySettings();

/// What the automatic configuration of `settings` (a script at its address, or found on the network)
/// gives for `url`: proxies to try in turn ("a:80;b:80"), where "DIRECT" or an empty list means no
/// proxy. None when `settings` asks for no automatic configuration, when it fails, or when it has
/// not answered within `limit` (a lookup that goes on then ends on its own, its answer unused).
std::optional<std::string> AutoConfiguredProxy(const SystemProxySettings& settings, const std::string& url,
                                               std::chrono::milliseconds limit);

}  // namespace vellmar::platform
