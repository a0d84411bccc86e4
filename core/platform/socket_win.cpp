/*
 * Resolves names and races connects through Winsock, which has to be started before its socket
 * calls; ResolveTcp, OpenTcpSocket and RaceConnect therefore each begin with EnsureWinsock.
 * RaceConnect works on a single thread: every pass checks cancellation and the deadline, starts
 * the attempts that are due, then polls the pending sockets for a short slice. It closes the
 * losers itself and passes ownership of the winning socket to the caller.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/cancellation.h"
#include "base/error.h"
#include "platform/socket.h"
#include "platform/windows_error.h"

namespace vellmar::platform {

namespace {

// Its constructor asks for Winsock 2.2; the type exists so that a static object can run that call.
struct WinsockStartup {
  WinsockStartup() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

// A function-local static is constructed once, even when several threads arrive together, so later
// calls cost next to nothing.
void EnsureWinsock() { static WinsockStartup startup; }

std::string SystemMessage(int error) { return WindowsErrorText(static_cast<unsigned long>(error)); }

}  // namespace

bool SocketAddress::operator==(const SocketAddress& other) const {
  // Family and Length are compared first, so memcmp covers the same number of meaningful bytes on
  // both sides.
  return Family == other.Family && Length == other.Length && std::memcmp(Bytes.data(), other.Bytes.data(), Length) == 0;
}

std::string SocketAddress::ToString() const {
  // The IPv6 text length is the larger of the two, so one buffer serves both families.
  char text[INET6_ADDRSTRLEN] = {};
  if (Family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(Bytes.data());
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  // Any family other than AF_INET is read as IPv6, which fits the two families ResolveTcp lets
  // through.
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(Bytes.data());
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

std::vector<SocketAddress> ResolveTcp(const std::string& host, int port) {
  EnsureWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::vector<SocketAddress> result;
  // A failed lookup returns the empty list and allocates nothing that needs freeing.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return result;
  for (addrinfo* it = found; it; it = it->ai_next) {
    if ((it->ai_family != AF_INET && it->ai_family != AF_INET6) || it->ai_addrlen > sizeof(SocketAddress::Bytes)) {
      continue;
    }
    SocketAddress address;
    address.Family = it->ai_family;
    address.Length = static_cast<std::uint32_t>(it->ai_addrlen);
    std::memcpy(address.Bytes.data(), it->ai_addr, it->ai_addrlen);
    result.push_back(address);
  }
  // The entries were copied by value, so the resolver's list can go.
  freeaddrinfo(found);
  return result;
}

SocketHandle OpenTcpSocket(int family) {
  EnsureWinsock();
  SOCKET s = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  // Winsock's handle is unsigned; widening it to the signed SocketHandle is undone by the cast in
  // CloseSocket.
  return static_cast<SocketHandle>(s);
}

void CloseSocket(SocketHandle socket) {
  if (socket != kInvalidSocket) ::closesocket(static_cast<SOCKET>(socket));
}

RaceWinner RaceConnect(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds stagger,
                       std::chrono::steady_clock::time_point deadline, const std::stop_token& cancel,
                       const std::string& noneMessage) {
  using Clock = std::chrono::steady_clock;
  EnsureWinsock();
  const Clock::time_point start = Clock::now();
  constexpr auto kSlice = std::chrono::milliseconds(20);
  // One pending connect: its place in `addresses` and its socket, which becomes INVALID_SOCKET
  // once closed or won.
  struct Attempt {
    std::size_t Index;
    SOCKET Socket;
  };
  std::vector<Attempt> running;
  std::size_t started = 0;
  std::optional<std::string> lastError;
  // Run before each throw inside the loop, as the plain handles in `running` have no destructor to
  // close them.
  auto closeAll = [&] {
    for (auto& attempt : running) ::closesocket(attempt.Socket);
    running.clear();
  };

  while (started < addresses.size() || !running.empty()) {
    if (cancel.stop_requested()) {
      closeAll();
      throw CancelledError();
    }
    Clock::time_point now = Clock::now();
    if (now >= deadline) {
      closeAll();
      throw Error(ErrorKind::Io, "tempo esgotado ao conectar");
    }
    while (started < addresses.size() && now >= start + stagger * static_cast<int>(started)) {
      const SocketAddress& address = addresses[started];
      // kInvalidSocket is -1, which casts back to INVALID_SOCKET, so the tests below recognise a
      // failed open.
      SOCKET s = static_cast<SOCKET>(OpenTcpSocket(address.Family));
      u_long nonBlocking = 1;
      // Set before connect, which would otherwise block the thread and hold up the other attempts.
      if (s != INVALID_SOCKET) ioctlsocket(s, FIONBIO, &nonBlocking);
      // WSAEWOULDBLOCK means the connect is under way, as EINPROGRESS does on POSIX.
      if (s != INVALID_SOCKET &&
          (::connect(s, reinterpret_cast<const sockaddr*>(address.Bytes.data()), address.Length) == 0 ||
           WSAGetLastError() == WSAEWOULDBLOCK)) {
        running.push_back({started, s});
      } else {
        // The code is read before closesocket, which may replace it.
        lastError = SystemMessage(WSAGetLastError());
        if (s != INVALID_SOCKET) ::closesocket(s);
      }
      ++started;
    }
    auto wait = kSlice;
    if (started < addresses.size()) {
      // Counted from `start`, not from the previous attempt, so delays do not add up: attempt 3
      // with a 200 ms stagger stays due at 600 ms. A remainder under 1 ms truncates to 0 and the
      // poll returns at once.
      auto untilNext =
          std::chrono::duration_cast<std::chrono::milliseconds>(start + stagger * static_cast<int>(started) - now);
      wait = std::max(std::chrono::milliseconds(0), std::min(wait, untilNext));
    }
    // Every attempt so far has failed, so there is nothing to poll until the next is due; with
    // none left the loop ends.
    if (running.empty()) {
      if (started < addresses.size()) WaitFor(cancel, wait);
      continue;
    }
    std::vector<WSAPOLLFD> fds;
    for (const auto& attempt : running) fds.push_back({attempt.Socket, POLLWRNORM, 0});
    int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(wait.count()));
    // Nothing happened in this slice, or the poll failed; the next pass checks cancellation and
    // the deadline again.
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      int error = 0;
      int length = sizeof error;
      ::getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      // The socket must be writable as well as free of errors, so one woken merely by a hang-up
      // does not count as connected.
      if (error == 0 && (fds[i].revents & POLLWRNORM)) {
        RaceWinner winner{static_cast<SocketHandle>(fds[i].fd), addresses[running[i].Index]};
        // Zero turns non-blocking mode off again for the caller.
        u_long blocking = 0;
        ioctlsocket(fds[i].fd, FIONBIO, &blocking);
        // Keeps the winner open while the loop below closes the remaining sockets.
        running[i].Socket = INVALID_SOCKET;
        for (auto& attempt : running) {
          if (attempt.Socket != INVALID_SOCKET) ::closesocket(attempt.Socket);
        }
        return winner;
      }
      lastError = SystemMessage(error);
      ::closesocket(fds[i].fd);
      // The entry stays in place until the loop is over, since both vectors share the index i.
      running[i].Socket = INVALID_SOCKET;
    }
    std::erase_if(running, [](const Attempt& attempt) { return attempt.Socket == INVALID_SOCKET; });
  }
  // Each failed attempt sets lastError, so `noneMessage` is used just for an empty address list.
  throw Error(ErrorKind::Io, lastError.value_or(noneMessage));
}

}  // namespace vellmar::platform
