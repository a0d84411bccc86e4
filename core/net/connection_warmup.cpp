#include "net/connection_warmup.h"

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

ConnectionWarmup::ConnectionWarmup(HttpClient& http, std::shared_ptr<RateGate> gate, std::string url, int count)
    : m_http(http), m_gate(std::move(gate)), m_url(std::move(url)), m_threads(count, [this] { Send(); }) {}

ConnectionWarmup::~ConnectionWarmup() {
  m_stop.request_stop();
  Wait();
}

void ConnectionWarmup::Wait() { m_threads.Join(); }

void ConnectionWarmup::Send() {
  DroppingSink sink;
  try {
    m_gate->Wait(m_stop.get_token());
    m_http.Send(HttpRequest{.Url = m_url, .Headers = {}}, sink, m_stop.get_token());
  } catch (...) {
    // Whatever went wrong, the burst meets it again on its own connection.
  }
}

}  // namespace vellmar
