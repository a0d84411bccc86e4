#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/plain_sockets.h"

namespace vellmar::test::sockets {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

Handle ListenLoopback(int& port) {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket, 64) != 0) {
    // The caller gets only kNone and could not release the descriptor, so it is closed here.
    if (socket >= 0) close(socket);
    return kNone;
  }
  // Binding to port 0 lets the system pick a free port, so the number is known only by asking the
  // bound socket.
  port = LocalPort(socket);
  return socket;
}

Handle Accept(Handle listener) {
  int socket = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return socket < 0 ? kNone : socket;
}

Handle ConnectLoopback(int port) {
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(port);
  if (socket < 0 || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (socket >= 0) close(socket);
    return kNone;
  }
  return socket;
}

int LocalPort(Handle socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

std::size_t Receive(Handle socket, char* data, std::size_t size) {
  ssize_t received = recv(static_cast<int>(socket), data, size, 0);
  // The peer's orderly close and a receive error both give 0.
  return received > 0 ? static_cast<std::size_t>(received) : 0;
}

bool SendAll(Handle socket, std::string_view data) {
  while (!data.empty()) {
    // send may accept only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return instead of a SIGPIPE, which by default ends the process.
    ssize_t sent = send(static_cast<int>(socket), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ShutDown(Handle socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

void Close(Handle socket) { close(static_cast<int>(socket)); }

}  // namespace vellmar::test::sockets
