#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/fanned_threads.h"
#include "net/http_client.h"
#include "net/rate_gate.h"

namespace vellmar {

/// Opens connections to a server ahead of a burst of requests to it. From construction on,
/// `count` GETs of `url` run, each on a thread of its own, and their bodies are read and dropped:
/// when the burst comes, their connections wait in the client's pool, and the round trips of
/// connecting (and of the TLS handshake) were spent while the caller waited for something else.
/// Each GET starts when `gate` lets it, the gate of the burst itself, so that the warm-up and the
/// burst together stay within one request rate. A warm-up never fails; a request that does not
/// succeed leaves its connection to the burst. Destruction stops what still runs (also a wait on
/// the gate) and waits for it. `http` must outlive the warm-up. Each request keeps its connection
/// busy until every other one has its answer (or has ended), so that a quick answer does not hand
/// its connection to a request that was meant to open another one.
class ConnectionWarmup {
 public:
  /// Bodies larger than this are not read to the end: their connection is given up.
  static constexpr std::size_t kMaxBody = 64 << 10;

  ConnectionWarmup(HttpClient& http, std::shared_ptr<RateGate> gate, std::string url, int count);
  ~ConnectionWarmup();
  ConnectionWarmup(const ConnectionWarmup&) = delete;
  ConnectionWarmup& operator=(const ConnectionWarmup&) = delete;

  /// Waits until every request has ended, without stopping any.
  void Wait();

  /// How long an answered request waits at most for the others before it reads its body.
  static constexpr std::chrono::seconds kMaxHold{2};

 private:
  void Send();
  /// Counts one request as answered or ended; true the first time for that request.
  void Answered(bool& counted);
  void HoldForTheOthers();

  HttpClient& m_http;
  const std::shared_ptr<RateGate> m_gate;
  const std::string m_url;
  std::stop_source m_stop;
  std::mutex m_lock;
  std::condition_variable m_allAnswered;
  int m_unanswered;
  /// Last: started once the rest is in place.
  FannedThreads m_threads;
};

}  // namespace vellmar
