#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/plain_sockets.h"

namespace vellmar::test {

/// A small HTTP proxy of the tests on 127.0.0.1: it tunnels CONNECT requests to 127.0.0.1 at the
/// port they name, whatever their host name, so that a name that resolves nowhere else still reaches
/// a test's server through it. It also serves a proxy configuration script at "/proxy.pac" (see
/// ScriptUrl); other requests are answered 502. With RequireAuthentication, every request is answered
/// 407. Records what it carried; stops on destruction.
class ForwardProxy {
 public:
  ForwardProxy();
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  int Port() const { return m_port; }
  /// "127.0.0.1:<port>".
  std::string Address() const;

  void RequireAuthentication() { m_authenticate = true; }

  /// "http://127.0.0.1:<port>/proxy.pac": a script that sends every request to this proxy.
  std::string ScriptUrl() const;

  /// The request line of every request, in the order of arrival ("CONNECT localhost:443 HTTP/1.1").
  std::vector<std::string> Requests() const;
  /// The local ports of the proxy's connections to servers: a server sees them as its clients' ports.
  std::vector<int> UpstreamPorts() const;

 private:
  void AcceptLoop();
  void Serve(sockets::Handle client);
  void Tunnel(sockets::Handle client, const std::string& target, const std::string& early);
  void Track(sockets::Handle socket);
  void Forget(sockets::Handle socket);

  int m_port = 0;
  sockets::Handle m_listener = sockets::kNone;
  std::atomic<bool> m_authenticate{false};
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_lock;
  std::vector<std::string> m_requests;
  std::vector<int> m_upstreamPorts;
  std::set<sockets::Handle> m_open;
  std::vector<std::thread> m_threads;
  std::thread m_acceptor;
};

}  // namespace vellmar::test
