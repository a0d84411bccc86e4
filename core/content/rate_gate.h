#pragma once

#include <chrono>
#include <mutex>
#include <stop_token>

namespace vellmar {

/// Paces requests: starts are spaced at least 1000 / requestsPerSecond ms apart, in the order in
/// which callers arrive. No bursts, and an idle period earns no credit. A rate of 0 or less
/// never waits. Shared by all downloads of one run.
class RateGate {
 public:
  explicit RateGate(double requestsPerSecond);

  /// Returns when the caller may start its request; raises CancelledError on cancellation.
  void Wait(const std::stop_token& cancel);

  double IntervalMs() const { return m_interval; }

 private:
  double m_interval;
  double m_next = 0;
  std::mutex m_lock;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace vellmar
