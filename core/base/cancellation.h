#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace vellmar {

/// Raises CancelledError when `token` has been signalled.
void ThrowIfCancelled(const std::stop_token& token);

/// Waits for `duration` unless `token` is signalled first. Returns true when the full time passed,
/// false at once on cancellation.
bool WaitFor(const std::stop_token& token, std::chrono::steady_clock::duration duration);

/// WaitFor that raises CancelledError instead of returning false.
void SleepFor(const std::stop_token& token, std::chrono::steady_clock::duration duration);

/// A stop source that fires when its parent token fires, when RequestStop is called, or, when a
/// timeout is given, once that time has passed. Not copyable; destruction ends the timer.
class LinkedStopSource {
 public:
  explicit LinkedStopSource(const std::stop_token& parent,
                            std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt);
  ~LinkedStopSource();

  LinkedStopSource(const LinkedStopSource&) = delete;
  LinkedStopSource& operator=(const LinkedStopSource&) = delete;

  std::stop_token Token() const { return m_source.get_token(); }
  void RequestStop() { m_source.request_stop(); }
  /// True when the stop came from the timeout rather than the parent or RequestStop.
  bool TimedOut() const { return m_timedOut.load(); }

 private:
  std::stop_source m_source;
  std::optional<std::stop_callback<std::function<void()>>> m_link;
  std::atomic<bool> m_timedOut{false};
  std::mutex m_timerLock;
  std::condition_variable m_timerWake;
  bool m_timerEnding = false;
  std::thread m_timer;
};

}  // namespace vellmar
