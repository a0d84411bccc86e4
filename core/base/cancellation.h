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

/// How long a wait that a stop token can end goes at most without looking at the token: the delay
/// between a cancellation and the end of such a wait.
inline constexpr std::chrono::milliseconds kStopCheckEvery{5};

/// Waits for `duration` unless `token` is signalled first. Returns true when the full time passed,
/// false on cancellation (within kStopCheckEvery).
bool WaitFor(const std::stop_token& token, std::chrono::steady_clock::duration duration);

/// WaitFor that raises CancelledError instead of returning false.
void SleepFor(const std::stop_token& token, std::chrono::steady_clock::duration duration);

/// Waits on `wake`, with `lock` held on its mutex, until `ready` holds or `token` is signalled;
/// returns ready(). Whoever makes `ready` true notifies `wake`; a cancellation is seen within
/// kStopCheckEvery without a notification.
template <typename Ready>
bool WaitUnlessStopped(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, const std::stop_token& token,
                       Ready ready) {
  // The token is looked at, not listened to: see WaitFor in cancellation.cpp.
  while (!ready()) {
    if (token.stop_requested()) return false;
    wake.wait_for(lock, kStopCheckEvery);
  }
  return true;
}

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
