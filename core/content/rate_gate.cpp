/*
 * Books each caller a start slot under the lock, then sleeps outside it, so a waiting caller
 * doesn't block others from booking.
 */
#include "content/rate_gate.h"

#include <algorithm>

#include "base/cancellation.h"

namespace vellmar {

RateGate::RateGate(double requestsPerSecond)
    : m_interval(requestsPerSecond > 0 ? 1000.0 / requestsPerSecond : 0), m_start(std::chrono::steady_clock::now()) {}

void RateGate::Wait(const std::stop_token& cancel) {
  if (m_interval <= 0) return;
  double now = 0, slot = 0;
  {
    std::lock_guard lock(m_lock);
    now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    // With a 100 ms interval, two calls at 0 ms get slots 0 and 100; one at 500 ms gets 500, not
    // 200.
    slot = std::max(m_next, now);
    m_next = slot + m_interval;
  }
  double wait = slot - now;
  if (wait > 0.5)
    SleepFor(cancel, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double, std::milli>(wait)));
}

}  // namespace vellmar
