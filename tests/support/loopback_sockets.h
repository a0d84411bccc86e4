#pragma once

#include <cstdint>

namespace vellmar::test {

/// A TCP port on 127.0.0.1 that is bound but never listens: while this object lives, connecting to it is
/// refused and no other program can take the port.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return m_port; }

 private:
  std::intptr_t m_socket = -1;
  int m_port = 0;
};

/// Shuts down (both ways) every connection that this process accepted on local TCP port `localPort`, so
/// that threads blocked on them wake up. Where the platform gives no way to find them, does nothing.
void ShutdownAcceptedConnections(int localPort);

/// Makes writes to a connection that the peer closed fail with an error instead of ending the process.
void IgnoreBrokenPipes();

}  // namespace vellmar::test
