#include "net/connection_warmup.h"

#include <system_error>

namespace vellmar {

namespace {

/// Reads a small body to its end, so that the connection goes back to the pool.
class DroppingSink : public HttpResponseSink {
 public:
  bool OnResponse(const HttpResponse&) override { return true; }
  bool OnBody(std::string_view piece) override {
    m_received += piece.size();
    return m_received <= ConnectionWarmup::kMaxBody;
  }

 private:
  std::size_t m_received = 0;
};

}  // namespace

ConnectionWarmup::ConnectionWarmup(HttpClient& http, std::string url, int count) : m_http(http), m_url(std::move(url)) {
  if (count > 0) m_first = std::thread([this, count] { StartAndSend(count - 1); });
}

ConnectionWarmup::~ConnectionWarmup() {
  m_stop.request_stop();
  Wait();
}

void ConnectionWarmup::Wait() {
  if (!m_first.joinable()) return;
  m_first.join();
  for (std::thread& thread : m_started) thread.join();
  m_started.clear();
}

void ConnectionWarmup::StartAndSend(int more) {
  try {
    for (int i = 0; i < more && !m_stop.stop_requested(); ++i) m_started.emplace_back([this] { Send(); });
  } catch (const std::system_error&) {
    // Fewer connections warmed only leave more for the burst to open.
  }
  Send();
}

void ConnectionWarmup::Send() {
  DroppingSink sink;
  try {
    m_http.Send(HttpRequest{.Url = m_url, .Headers = {}}, sink, m_stop.get_token());
  } catch (...) {
    // Whatever went wrong, the burst meets it again on its own connection.
  }
}

}  // namespace vellmar
