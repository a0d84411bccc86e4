#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vellmar {

/// Limits the bytes per second received by every download that shares it: a token bucket refilled
/// continuously at the rate that holds at most Burst() bytes, so an idle spell earns no more than a
/// short burst. Receivers report what they read and then wait until it is paid for; they are served
/// in the order they report (a debt is paid off before later ones), so no connection starves while
/// others read. Within any window of w seconds they read at most rate x w + Burst() plus one piece
/// per receiver. A rate of 0 or less never waits. Thread-safe; the rate may change while downloads run.
class ByteRateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ByteRateLimiter(double bytesPerSecond = 0);

  /// Sets the limit; 0 or less turns it off. Waits already handed out are kept.
  void SetRate(double bytesPerSecond);
  double Rate() const;
  /// The most bytes the bucket holds: 1/20 of a second of the rate, at least 64 KiB.
  double Burst() const;

  /// Accounts `bytes` received at `now` and returns how long the receiver must wait before it reads
  /// again (zero while the bucket holds enough).
  Clock::duration Reserve(std::int64_t bytes, Clock::time_point now);
  /// Reserve at the current time, then waits; raises CancelledError when `cancel` fires first.
  void Take(std::int64_t bytes, const std::stop_token& cancel);

 private:
  static double BurstOf(double rate);

  mutable std::mutex m_lock;
  double m_rate = 0;
  double m_tokens = 0;
  std::optional<Clock::time_point> m_last;  // none until the first bytes after the limit starts
};

}  // namespace vellmar
