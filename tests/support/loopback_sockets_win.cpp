/*
 * Reserves a refusing port with Winsock; the other two functions do nothing on Windows.
 */
#include "support/loopback_sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace vellmar::test {

RefusingPort::RefusingPort() {
  WSADATA data;
  // Winsock must be started before the first socket call; the destructor's WSACleanup balances
  // this.
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket == INVALID_SOCKET || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (socket != INVALID_SOCKET) closesocket(socket);
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  int length = sizeof address;
  // The bind asked for port 0, so this call replaces it in `address` with the port the system
  // chose.
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  m_socket = static_cast<std::intptr_t>(socket);
  m_port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  closesocket(static_cast<SOCKET>(m_socket));
  WSACleanup();
}

// Windows offers no listing of a process's sockets; connections then end at the server's keep-alive limit.
void ShutdownAcceptedConnections(int) {}

// Windows has no SIGPIPE: a send to a closed connection just returns an error.
void IgnoreBrokenPipes() {}

}  // namespace vellmar::test
