/*
 * Runs the proxy on one acceptor thread plus one thread for each accepted connection. A
 * connection's thread reads the request head, records its first line, and then either answers by
 * itself or tunnels, with a second thread for the opposite direction. m_lock guards the records,
 * the set of open sockets and the list of threads. Destruction depends on its order: stop the
 * acceptor, shut down the open sockets so that blocked threads wake, then join those threads.
 */
#include "support/forward_proxy.h"

#include <stdexcept>

#include "base/text.h"

namespace vellmar::test {

namespace {

// 65536 bytes: a head counts only if its end is found while fewer bytes than this have arrived.
constexpr std::size_t kMaxHead = 64 << 10;

/// Reads up to the end of the request's head; what came after it is left in `rest`.
bool ReadHead(sockets::Handle socket, std::string& head, std::string& rest) {
  std::string received;
  char buffer[4096];
  while (received.size() < kMaxHead) {
    // Searches everything received so far, because the blank line may be split between two
    // receives.
    std::size_t end = received.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = received.substr(0, end + 4);
      rest = received.substr(end + 4);
      return true;
    }
    std::size_t count = sockets::Receive(socket, buffer, sizeof buffer);
    if (count == 0) return false;
    received.append(buffer, count);
  }
  return false;
}

// Copies one direction until the stream ends or a send fails. Shutting down both sockets then
// wakes the Pump of the opposite direction, which would otherwise stay blocked in Receive and keep
// Tunnel from joining it.
void Pump(sockets::Handle from, sockets::Handle to) {
  char buffer[65536];
  while (std::size_t count = sockets::Receive(from, buffer, sizeof buffer)) {
    if (!sockets::SendAll(to, std::string_view(buffer, count))) break;
  }
  sockets::ShutDown(to);
  sockets::ShutDown(from);
}

}  // namespace

ForwardProxy::ForwardProxy() {
  m_listener = sockets::ListenLoopback(m_port);
  if (m_listener == sockets::kNone) throw std::runtime_error("cannot listen on 127.0.0.1");
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

ForwardProxy::~ForwardProxy() {
  // Set before the wake-up connection, so that the acceptor sees it as soon as Accept returns.
  m_stopping = true;
  // A connection of our own wakes the acceptor wherever closing its socket would not.
  sockets::Handle wake = sockets::ConnectLoopback(m_port);
  // Once the acceptor has ended, no thread can be added to m_threads, so the swap below takes them
  // all.
  m_acceptor.join();
  if (wake != sockets::kNone) sockets::Close(wake);
  sockets::Close(m_listener);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_lock);
    for (sockets::Handle socket : m_open) sockets::ShutDown(socket);
    threads.swap(m_threads);
  }
  // Joined without m_lock, since each serving thread still needs it in Forget before it can end.
  for (std::thread& thread : threads) thread.join();
}

std::string ForwardProxy::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

std::string ForwardProxy::ScriptUrl() const { return "http://" + Address() + "/proxy.pac"; }

std::vector<std::string> ForwardProxy::Requests() const {
  std::lock_guard lock(m_lock);
  return m_requests;
}

std::vector<int> ForwardProxy::UpstreamPorts() const {
  std::lock_guard lock(m_lock);
  return m_upstreamPorts;
}

void ForwardProxy::AcceptLoop() {
  while (true) {
    sockets::Handle client = sockets::Accept(m_listener);
    if (m_stopping) {
      if (client != sockets::kNone) sockets::Close(client);
      return;
    }
    if (client == sockets::kNone) continue;
    // Tracked before its thread starts, so that Forget cannot run first and leave a stale entry.
    Track(client);
    std::lock_guard lock(m_lock);
    m_threads.emplace_back([this, client] {
      Serve(client);
      // Forgotten before it is closed: the system may reuse a closed handle's number, and the
      // destructor could then shut down an unrelated socket.
      Forget(client);
      sockets::Close(client);
    });
  }
}

void ForwardProxy::Serve(sockets::Handle client) {
  std::string head;
  std::string rest;
  if (!ReadHead(client, head, rest)) return;
  std::string line = head.substr(0, head.find("\r\n"));
  {
    // Recorded before any answer is chosen, so requests refused with 407 or 502 are listed too.
    std::lock_guard lock(m_lock);
    m_requests.push_back(line);
  }
  if (m_authenticate) {
    sockets::SendAll(client,
                     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"tests\"\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (line.starts_with("GET /proxy.pac ")) {
    std::string script = "function FindProxyForURL(url, host) { return \"PROXY " + Address() + "\"; }";
    sockets::SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: " +
                                 std::to_string(script.size()) + "\r\nConnection: close\r\n\r\n" + script);
    return;
  }
  if (!line.starts_with("CONNECT ")) {
    sockets::SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // "CONNECT " is 8 characters long. In "CONNECT localhost:443 HTTP/1.1" the next space is at 21,
  // so 13 characters are taken: "localhost:443".
  std::string target = line.substr(8, line.find(' ', 8) - 8);
  Tunnel(client, target, rest);
}

void ForwardProxy::Tunnel(sockets::Handle client, const std::string& target, const std::string& early) {
  // The last colon starts the port, since an IPv6 host has colons of its own. The host is
  // otherwise ignored.
  std::optional<std::int32_t> port = ParseInt32(target.substr(target.rfind(':') + 1));
  sockets::Handle server = port ? sockets::ConnectLoopback(*port) : sockets::kNone;
  if (server == sockets::kNone) {
    sockets::SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  Track(server);
  {
    std::lock_guard lock(m_lock);
    m_upstreamPorts.push_back(sockets::LocalPort(server));
  }
  // Bytes that the client sent along with its head go to the server before pumping starts, which
  // keeps the stream in order.
  if (sockets::SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
      (early.empty() || sockets::SendAll(server, early))) {
    std::thread back([&] { Pump(server, client); });
    Pump(client, server);
    back.join();
  }
  Forget(server);
  sockets::Close(server);
}

void ForwardProxy::Track(sockets::Handle socket) {
  std::lock_guard lock(m_lock);
  // Covers a socket registered after the destructor went through m_open: it is shut down here, so
  // its thread cannot block the join.
  if (m_stopping) sockets::ShutDown(socket);
  m_open.insert(socket);
}

void ForwardProxy::Forget(sockets::Handle socket) {
  std::lock_guard lock(m_lock);
  m_open.erase(socket);
}

}  // namespace vellmar::test
