#include "net/byte_rate_limiter.h"

#include <algorithm>

#include "base/cancellation.h"

namespace vellmar {

namespace {

constexpr double kMinBurst = 64 * 1024;  // one receive buffer of the HTTP client
constexpr double kBurstSeconds = 0.05;

}  // namespace

ByteRateLimiter::ByteRateLimiter(double bytesPerSecond) { SetRate(bytesPerSecond); }

double ByteRateLimiter::BurstOf(double rate) { return std::max(kMinBurst, rate * kBurstSeconds); }

void ByteRateLimiter::SetRate(double bytesPerSecond) {
  std::lock_guard lock(m_lock);
  double rate = bytesPerSecond > 0 ? bytesPerSecond : 0;
  // A fresh limit starts empty: every connection already holds a piece it read before its first wait,
  // and a full bucket on top of those would make the first second the fastest. A changed limit keeps
  // its debt but no more credit than it may hold.
  if (m_rate <= 0) {
    m_tokens = 0;
    m_last.reset();
  }
  m_rate = rate;
  m_tokens = std::min(m_tokens, BurstOf(rate));
}

double ByteRateLimiter::Rate() const {
  std::lock_guard lock(m_lock);
  return m_rate;
}

double ByteRateLimiter::Burst() const {
  std::lock_guard lock(m_lock);
  return BurstOf(m_rate);
}

ByteRateLimiter::Clock::duration ByteRateLimiter::Reserve(std::int64_t bytes, Clock::time_point now) {
  std::lock_guard lock(m_lock);
  if (m_rate <= 0) return Clock::duration::zero();
  if (!m_last) m_last = now;
  if (now > *m_last) {
    double elapsed = std::chrono::duration<double>(now - *m_last).count();
    m_tokens = std::min(BurstOf(m_rate), m_tokens + elapsed * m_rate);
    m_last = now;
  }
  m_tokens -= static_cast<double>(bytes);
  if (m_tokens >= 0) return Clock::duration::zero();
  // The receiver waits until the debt, its own bytes included, is paid off at the rate.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(-m_tokens / m_rate));
}

void ByteRateLimiter::Take(std::int64_t bytes, const std::stop_token& cancel) {
  Clock::duration wait = Reserve(bytes, Clock::now());
  if (wait > Clock::duration::zero()) SleepFor(cancel, wait);
}

}  // namespace vellmar
