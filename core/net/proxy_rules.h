#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/proxy_choice.h"
#include "platform/system_proxy.h"

namespace vellmar {

/// The proxy lists and bypass lists of the forms in which systems and environments write them, and
/// the choice of a request's proxy from them. Pure text rules; the settings come from the caller.
class ProxyRules {
 public:
  /// Reads an environment variable; none when it is not set.
  using Variables = std::function<std::optional<std::string>(const std::string& name)>;

  /// The first proxy of `list` for `scheme` ("http" or "https"). `list` is one proxy for every
  /// scheme ("host:port") or entries per scheme ("http=host:port;https=host:port"), separated by ";"
  /// or blanks; in a list of proxies to try in turn ("a:80;b:80;DIRECT", from a configuration
  /// script) the first one counts. Empty for a direct connection: "DIRECT" first, no entry for the
  /// scheme, or an empty list.
  static std::string ForScheme(std::string_view list, std::string_view scheme);

  /// Whether `bypass` names `host` (letter case ignored). Entries are separated by ";", "," or
  /// blanks; "*" matches any run of characters ("*.example.com", "10.*"); "<local>" names every host
  /// written without a dot. A scheme before an entry ("http://") is ignored.
  static bool Bypassed(std::string_view bypass, std::string_view host);

  /// Whether the environment names a proxy (http_proxy, https_proxy, all_proxy, in either letter
  /// case): its variables then decide, as libcurl reads them.
  static bool EnvironmentNamesProxy(const Variables& variables);

  /// The environment's proxy for `scheme` and `host` as libcurl reads it: "<scheme>_proxy" (for
  /// http only in lower case), then all_proxy; no_proxy ("*", or names that match the host or a
  /// domain above it) makes it direct.
  static ProxyChoice FromEnvironment(const Variables& variables, std::string_view scheme, std::string_view host);

  /// The system settings' proxy for `scheme` and `host`. `automatic` is what the settings' automatic
  /// configuration gave for the request's address, none when it has none or it failed: then the fixed
  /// proxy and its bypass list decide, as browsers fall back to them.
  static ProxyChoice FromSystem(const platform::SystemProxySettings& settings,
                                const std::optional<std::string>& automatic, std::string_view scheme,
                                std::string_view host);

  /// Whether no_proxy's `list` (comma-separated) names `host`.
  static bool NoProxyNames(std::string_view list, std::string_view host);
};

}  // namespace vellmar
