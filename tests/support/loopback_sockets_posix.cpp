/*
 * Reserves a port that refuses connections, and reaches sockets owned by other code in this
 * process through its descriptor table.
 */
#include "support/loopback_sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vellmar::test {
namespace {

// Gives -1 for a descriptor that is no socket or not an IP one; no real port equals that.
int LocalPortOf(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return -1;
}

// A listening socket has the same local port as the connections it accepted but no peer, so
// getpeername fails for it and it is left running.
bool IsConnected(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

}  // namespace

RefusingPort::RefusingPort() {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one, which LocalPortOf reads back after the bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (socket >= 0) close(socket);
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  m_socket = socket;
  m_port = LocalPortOf(socket);
}

RefusingPort::~RefusingPort() { close(static_cast<int>(m_socket)); }

void ShutdownAcceptedConnections(int localPort) {
  // The server library keeps its accepted sockets to itself; the process's descriptor table still lists them.
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return;
  int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    long descriptor = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this listing itself uses.
    if (end == entry->d_name || *end != '\0' || descriptor == own) continue;
    int socket = static_cast<int>(descriptor);
    if (LocalPortOf(socket) == localPort && IsConnected(socket)) shutdown(socket, SHUT_RDWR);
  }
  closedir(folder);
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vellmar::test
