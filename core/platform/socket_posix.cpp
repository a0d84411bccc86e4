/*
 * Resolves names to TCP addresses and connects to whichever answers first. ResolveTcp copies the
 * resolver's results into SocketAddress values, which RaceConnect hands to StartConnect one by one
 * as their turn comes. One thread drives the whole race: it starts due attempts, polls the pending
 * sockets and looks at cancellation and the deadline between short waits. The race owns its
 * sockets until it returns the winner, which then belongs to the caller.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "base/cancellation.h"
#include "base/error.h"
#include "platform/socket.h"

namespace vellmar::platform {

bool SocketAddress::operator==(const SocketAddress& other) const {
  // Compares just the Length bytes in use, so the port and, for IPv6, the scope count as part of
  // the address.
  return Family == other.Family && Length == other.Length && std::memcmp(Bytes.data(), other.Bytes.data(), Length) == 0;
}

std::string SocketAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (Family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(Bytes.data());
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    // The port is stored in network byte order; the bytes 0x01 0xBB read as 443.
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(Bytes.data());
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

std::vector<SocketAddress> ResolveTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_ADDRCONFIG leaves out families for which this machine has no address; AI_NUMERICSERV skips
  // the service name lookup, as the port is already digits.
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::vector<SocketAddress> result;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return result;
  for (addrinfo* it = found; it; it = it->ai_next) {
    // The length test keeps the memcpy below inside Bytes.
    if ((it->ai_family != AF_INET && it->ai_family != AF_INET6) || it->ai_addrlen > sizeof(SocketAddress::Bytes)) {
      continue;
    }
    SocketAddress address;
    address.Family = it->ai_family;
    address.Length = static_cast<std::uint32_t>(it->ai_addrlen);
    std::memcpy(address.Bytes.data(), it->ai_addr, it->ai_addrlen);
    result.push_back(address);
  }
  freeaddrinfo(found);
  return result;
}

SocketHandle OpenTcpSocket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kInvalidSocket;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kInvalidSocket) ::close(static_cast<int>(socket));
}

namespace {

// One connect under way. Index points into `addresses`, and Fd turns -1 once the socket is closed
// or handed over.
struct Attempt {
  std::size_t Index = 0;
  int Fd = -1;
};

std::string SystemMessage(int error) { return std::strerror(error); }

/// Starts a non-blocking connect; returns the socket (connecting or connected) or the errno.
std::pair<int, int> StartConnect(const SocketAddress& address) {
  int fd = static_cast<int>(OpenTcpSocket(address.Family));
  if (fd < 0) return {-1, errno};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is read later from
  // SO_ERROR.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(address.Bytes.data()), address.Length) == 0 ||
      errno == EINPROGRESS) {
    return {fd, 0};
  }
  // Saved before close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  return {-1, error};
}

}  // namespace

RaceWinner RaceConnect(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds stagger,
                       std::chrono::steady_clock::time_point deadline, const std::stop_token& cancel,
                       const std::string& noneMessage) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // A short poll slice keeps cancellation prompt without a wake-up pipe per attempt.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  std::vector<Attempt> running;
  std::size_t started = 0;
  std::optional<std::string> lastError;
  auto closeAll = [&] {
    for (auto& attempt : running) ::close(attempt.Fd);
    running.clear();
  };

  // An empty list skips the loop and ends in `noneMessage`, without a look at `cancel` or
  // `deadline`.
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
    // With a stagger of 250 ms, attempt 2 is due 500 ms after `start`. A late pass starts all
    // overdue attempts together, and an early failure does not bring the next one forward.
    while (started < addresses.size() && now >= start + stagger * static_cast<int>(started)) {
      auto [fd, error] = StartConnect(addresses[started]);
      if (fd >= 0) {
        running.push_back({started, fd});
      } else {
        lastError = SystemMessage(error);
      }
      ++started;
    }
    auto wait = kSlice;
    // Sleeps no longer than the next start allows: 245 ms into a 250 ms stagger the wait is 5 ms,
    // not 20.
    if (started < addresses.size()) {
      auto untilNext =
          std::chrono::duration_cast<std::chrono::milliseconds>(start + stagger * static_cast<int>(started) - now);
      wait = std::max(std::chrono::milliseconds(0), std::min(wait, untilNext));
    }
    if (running.empty()) {
      if (started < addresses.size()) WaitFor(cancel, wait);
      continue;
    }
    std::vector<pollfd> fds;
    for (const auto& attempt : running) fds.push_back({attempt.Fd, POLLOUT, 0});
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    // A timeout and an interrupted poll both go back to the cancellation and deadline checks.
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
      // A failed connect wakes the poll too, so SO_ERROR decides. If several connected in one
      // slice, the earliest in the list wins.
      if (error == 0) {
        RaceWinner winner{fds[i].fd, addresses[running[i].Index]};
        // The caller receives an ordinary blocking socket.
        int flags = ::fcntl(fds[i].fd, F_GETFL);
        ::fcntl(fds[i].fd, F_SETFL, flags & ~O_NONBLOCK);
        // Takes the winner out of the closing loop below; sockets that failed earlier in this pass
        // already hold -1 and are not closed twice.
        running[i].Fd = -1;
        for (auto& attempt : running) {
          if (attempt.Fd >= 0) ::close(attempt.Fd);
        }
        return winner;
      }
      lastError = SystemMessage(error);
      ::close(fds[i].fd);
      // Marked here and erased after the loop, because fds[i] and running[i] must keep matching.
      running[i].Fd = -1;
    }
    std::erase_if(running, [](const Attempt& attempt) { return attempt.Fd < 0; });
  }
  throw Error(ErrorKind::Io, lastError.value_or(noneMessage));
}

}  // namespace vellmar::platform
