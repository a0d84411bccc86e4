/*
 * Gives each caller the next free start time under a lock, then sleeps outside it, so later
 * callers can reserve meanwhile.
 */
#include "net/rate_gate.h"

#include <algorithm>

#include "base/cancellation.h"

namespace vellmar {

RateGate::RateGate(double requestsPerSecond, Clock clock)
    : m_interval(requestsPerSecond > 0 ? 1000.0 / requestsPerSecond : 0),
      m_clock(std::move(clock)),
      m_start(m_clock()) {}

void RateGate::Wait(const std::stop_token& cancel) {
  if (m_interval <= 0) return;
  Milliseconds wait = Reserve();
  if (wait.count() > 0.5) SleepFor(cancel, std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait));
}

RateGate::Milliseconds RateGate::Reserve() {
  if (m_interval <= 0) return Milliseconds(0);
  std::lock_guard lock(m_lock);
  double now = Milliseconds(m_clock() - m_start).count();
  // At 10 requests per second, two arrivals at 0 ms wait 0 and 100 ms; one at 500 ms starts at
  // once.
  double slot = std::max(m_next, now);
  m_next = slot + m_interval;
  return Milliseconds(slot - now);
}

}  // namespace vellmar
