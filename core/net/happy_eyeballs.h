#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace vellmar {

/// The connect step of the HTTP client: races connection attempts to every address of a host.
class HappyEyeballs {
 public:
  /// Delay between the starts of successive attempts.
  static constexpr std::chrono::milliseconds Stagger{250};
  /// Limit of the whole procedure, as the client's connect limit.
  static constexpr std::chrono::seconds ConnectLimit{15};

  /// Resolves `host` (IPv4 and IPv6, in the resolver's order) and connects to the first address
  /// that answers. Fails with "sem endereço para " + host when nothing resolves, with the last
  /// attempt's error when all fail, and with CancelledError when `cancel` fires.
  static platform::RaceWinner Connect(const std::string& host, int port, const std::stop_token& cancel);

  /// Connect over addresses that are already resolved.
  static platform::RaceWinner Connect(const std::string& host, const std::vector<platform::SocketAddress>& addresses,
                                      const std::stop_token& cancel);
};

}  // namespace vellmar
