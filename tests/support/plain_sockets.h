#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellmar::test::sockets {

/// A TCP socket of the tests' own small servers; kNone when there is none.
using Handle = std::intptr_t;
inline constexpr Handle kNone = -1;

/// A socket listening on 127.0.0.1 at a port the system chooses, which is written to `port`.
Handle ListenLoopback(int& port);
/// The next connection to `listener`, or kNone once it failed.
Handle Accept(Handle listener);
/// A connection to 127.0.0.1:`port`, or kNone.
Handle ConnectLoopback(int port);
/// The local port of a bound or connected socket.
int LocalPort(Handle socket);
/// Up to `size` bytes; 0 at the end of the stream or on an error.
std::size_t Receive(Handle socket, char* data, std::size_t size);
bool SendAll(Handle socket, std::string_view data);
/// Ends both directions: a receive blocked on the socket returns.
void ShutDown(Handle socket);
void Close(Handle socket);

}  // namespace vellmar::test::sockets
