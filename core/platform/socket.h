#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace vellmar::platform {

/// A resolved socket address (IPv4 or IPv6) with its port, in the system's own layout.
struct SocketAddress {
  int Family = 0;
  std::uint32_t Length = 0;
  std::array<unsigned char, 128> Bytes{};

  bool operator==(const SocketAddress& other) const;
  /// The numeric address and port, for example "127.0.0.1:443" or "[::1]:443".
  std::string ToString() const;
};

/// The native socket handle type widened to 64 bits; kInvalidSocket when there is none.
using SocketHandle = std::int64_t;
inline constexpr SocketHandle kInvalidSocket = -1;

/// Every TCP address of `host` for `port`, IPv4 and IPv6, in the resolver's order. An empty list
/// when the name does not resolve.
std::vector<SocketAddress> ResolveTcp(const std::string& host, int port);

/// A connected socket and the address it is connected to.
struct RaceWinner {
  SocketHandle Socket = kInvalidSocket;
  SocketAddress Address;
};

/// Connects to one of `addresses`: attempt i starts i x `stagger` after the call (a fixed schedule),
/// all attempts run at once, the first to connect wins and every other socket is closed. Each
/// socket has TCP no-delay set. Raises CancelledError when `cancel` fires, an Io error with the
/// last attempt's failure when all fail (or `noneMessage` when no attempt produced one), and an
/// Io error when `deadline` passes first.
RaceWinner RaceConnect(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds stagger,
                       std::chrono::steady_clock::time_point deadline, const std::stop_token& cancel,
                       const std::string& noneMessage);

/// A new unconnected TCP socket of `family` with TCP no-delay set, or kInvalidSocket.
SocketHandle OpenTcpSocket(int family);

void CloseSocket(SocketHandle socket);

}  // namespace vellmar::platform
