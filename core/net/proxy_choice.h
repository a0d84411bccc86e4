#pragma once

#include <ostream>
#include <string>

namespace vellmar {

/// Where the proxy of a request was configured.
enum class ProxySource {
  /// Nothing names a proxy: requests go direct.
  None,
  /// The proxy variables of the environment (http_proxy, https_proxy, all_proxy, no_proxy).
  Environment,
  /// The fixed proxy and bypass list of the user's system settings.
  SystemSettings,
  /// A configuration script (PAC), given by address or found on the network (WPAD).
  AutoConfig,
};

/// The proxy that the requests to one scheme and host go through.
struct ProxyChoice {
  /// "host:port" of the proxy (or what the configuration wrote, such as "http://host:port"); empty
  /// for a direct connection.
  std::string Proxy;
  ProxySource Source = ProxySource::None;

  bool Direct() const { return Proxy.empty(); }

  /// The log line: "proxy: " + proxy, or "direto", + " (" + where it came from + ")".
  std::string LogLine() const;

  std::string ToString() const;
  bool operator==(const ProxyChoice&) const = default;
  friend void PrintTo(const ProxyChoice& value, std::ostream* out) { *out << value.ToString(); }
};

}  // namespace vellmar
