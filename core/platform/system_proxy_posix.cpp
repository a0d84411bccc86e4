/*
 * Answers "none" to both proxy questions on POSIX systems, without looking at the settings,
 * address or limit given.
 */
#include "platform/system_proxy.h"

namespace vellmar::platform {

std::optional<SystemProxySettings> CurrentUserProxySettings() { return std::nullopt; }

std::optional<std::string> AutoConfiguredProxy(const SystemProxySettings&, const std::string&,
                                               std::chrono::milliseconds) {
  return std::nullopt;
}

}  // namespace vellmar::platform
