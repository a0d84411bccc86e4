#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>

namespace vellmar {

/// Paces requests: starts are spaced at least 1000 / requestsPerSecond ms apart, in the order in
/// which callers arrive. No bursts, and an idle period earns no credit. A rate of 0 or less
/// never waits. Shared by all downloads of one run.
class RateGate {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Milliseconds = std::chrono::duration<double, std::milli>;

  /// `clock` tells the time of arrivals (the steady clock unless a caller provides one).
  explicit RateGate(double requestsPerSecond, Clock clock = &std::chrono::steady_clock::now);

  /// Returns when the caller may start its request; raises CancelledError on cancellation.
  void Wait(const std::stop_token& cancel);
  /// Takes the next start slot for a caller arriving now and returns how long it has to wait for
  /// it: zero when the slot is now.
  Milliseconds Reserve();

  double IntervalMs() const { return m_interval; }

 private:
  double m_interval;
  double m_next = 0;
  std::mutex m_lock;
  Clock m_clock;
  std::chrono::steady_clock::time_point m_start;
};

}  // namespace vellmar
