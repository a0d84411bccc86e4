#include "net/connection_warmup.h"

#include <functional>

#include "base/cancellation.h"

namespace vellmar {

namespace {

/// Reads a small body to its end, so that the connection goes back to the pool.
class DroppingSink : public HttpResponseSink {
 public:
  explicit DroppingSink(std::function<void()> onAnswer) : m_onAnswer(std::move(onAnswer)) {}

  bool OnResponse(const HttpResponse&) override {
    m_onAnswer();
    return true;
  }
  bool OnBody(std::string_view piece) override {
    m_received += piece.size();
    return m_received <= ConnectionWarmup::kMaxBody;
  }

 private:
  std::function<void()> m_onAnswer;
  std::size_t m_received = 0;
};

}  // namespace

ConnectionWarmup::ConnectionWarmup(HttpClient& http, std::shared_ptr<RateGate> gate, std::string url, int count)
    : m_http(http), m_gate(std::move(gate)), m_url(std::move(url)), m_unanswered(count), m_threads(count, [this] {
        Send();
      }) {}

ConnectionWarmup::~ConnectionWarmup() {
  m_stop.request_stop();
  Wait();
}

void ConnectionWarmup::Wait() { m_threads.Join(); }

void ConnectionWarmup::Send() {
  bool counted = false;
  // A request answered while another one is still connecting would give its connection back to
  // the pool, where that other request would take it instead of opening its own (seen on a busy
  // machine): the answered ones hold their connections until all are answered.
  DroppingSink sink([&] {
    Answered(counted);
    HoldForTheOthers();
  });
  try {
    m_gate->Wait(m_stop.get_token());
    m_http.Send(HttpRequest{.Url = m_url, .Headers = {}}, sink, m_stop.get_token());
  } catch (...) {
    // Whatever went wrong, the burst meets it again on its own connection.
  }
  Answered(counted);
}

void ConnectionWarmup::Answered(bool& counted) {
  if (counted) return;
  counted = true;
  std::lock_guard lock(m_lock);
  if (--m_unanswered == 0) m_allAnswered.notify_all();
}

void ConnectionWarmup::HoldForTheOthers() {
  const auto until = std::chrono::steady_clock::now() + kMaxHold;
  std::unique_lock lock(m_lock);
  auto token = m_stop.get_token();
  WaitUnlessStopped(lock, m_allAnswered, token,
                    [&] { return m_unanswered == 0 || std::chrono::steady_clock::now() >= until; });
}

}  // namespace vellmar
