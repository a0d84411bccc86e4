/*
 * The same blocking loopback sockets on Winsock. ListenLoopback and ConnectLoopback create sockets
 * and therefore start Winsock first; the other functions work on handles that already exist.
 * Handles are converted to SOCKET at each call, and failures come back as kNone, -1, 0 or false.
 * The caller ends each handle with Close, which uses closesocket because a SOCKET is not a C
 * runtime descriptor.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "support/plain_sockets.h"

namespace vellmar::test::sockets {

namespace {

// Winsock refuses socket calls before WSAStartup. The once flag keeps it to one start per process,
// also when several threads open sockets at the same time.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

SOCKET Native(Handle socket) { return static_cast<SOCKET>(socket); }

}  // namespace

Handle ListenLoopback(int& port) {
  StartWinsock();
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(0);
  if (socket == INVALID_SOCKET || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket, 64) != 0) {
    if (socket != INVALID_SOCKET) closesocket(socket);
    return kNone;
  }
  // The bind asked for port 0, so the port the system chose has to be read back.
  port = LocalPort(static_cast<Handle>(socket));
  return static_cast<Handle>(socket);
}

Handle Accept(Handle listener) {
  SOCKET socket = accept(Native(listener), nullptr, nullptr);
  // SOCKET is unsigned, so failure is found by comparing with INVALID_SOCKET; a test for a
  // negative value would not catch it.
  return socket == INVALID_SOCKET ? kNone : static_cast<Handle>(socket);
}

Handle ConnectLoopback(int port) {
  StartWinsock();
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(port);
  if (socket == INVALID_SOCKET || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (socket != INVALID_SOCKET) closesocket(socket);
    return kNone;
  }
  return static_cast<Handle>(socket);
}

int LocalPort(Handle socket) {
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

std::size_t Receive(Handle socket, char* data, std::size_t size) {
  // Winsock takes lengths as int, so size must not exceed INT_MAX.
  int received = recv(Native(socket), data, static_cast<int>(size), 0);
  return received > 0 ? static_cast<std::size_t>(received) : 0;
}

bool SendAll(Handle socket, std::string_view data) {
  while (!data.empty()) {
    int sent = send(Native(socket), data.data(), static_cast<int>(data.size()), 0);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ShutDown(Handle socket) { shutdown(Native(socket), SD_BOTH); }

void Close(Handle socket) { closesocket(Native(socket)); }

}  // namespace vellmar::test::sockets
