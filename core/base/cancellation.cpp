#include "base/cancellation.h"

#include <algorithm>
#include <thread>

#include "base/error.h"

namespace vellmar {

void ThrowIfCancelled(const std::stop_token& token) {
  if (token.stop_requested()) throw CancelledError();
}

bool WaitFor(const std::stop_token& token, std::chrono::steady_clock::duration duration) {
  // The wait looks at the token every few milliseconds instead of registering a stop callback (as
  // a condition_variable_any wait with a token does). A callback that the stop runs on another
  // thread while the waiter, just woken by it, removes it makes the waiter wait on libstdc++ 12's
  // semaphore, which without futexes (Windows among them) can miss its wake-up: a hang of the
  // waiter for good. A loop whose workers all wait on one token met it under Wine now and then.
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (!token.stop_requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, kStopCheckEvery));
  }
  return false;
}

void SleepFor(const std::stop_token& token, std::chrono::steady_clock::duration duration) {
  if (!WaitFor(token, duration)) throw CancelledError();
}

LinkedStopSource::LinkedStopSource(const std::stop_token& parent,
                                   std::optional<std::chrono::steady_clock::duration> timeout) {
  m_link.emplace(parent, std::function<void()>([this] { m_source.request_stop(); }));
  if (!timeout) return;
  auto deadline = std::chrono::steady_clock::now() + *timeout;
  // The timer waits on a condition of its own, not on a stop token: ending a token's wait from
  // another thread runs a stop callback there while the waiter removes it, and libstdc++ 12's
  // semaphore under that removal can miss its wake-up (a hang on every platform without futexes,
  // Windows among them, and here at every destruction).
  m_timer = std::thread([this, deadline] {
    {
      std::unique_lock lock(m_timerLock);
      if (m_timerWake.wait_until(lock, deadline, [this] { return m_timerEnding; })) return;
    }
    m_timedOut = !m_source.stop_requested();
    m_source.request_stop();
  });
}

LinkedStopSource::~LinkedStopSource() {
  // The timer and the parent callback both touch m_source; end them before it goes.
  if (m_timer.joinable()) {
    {
      std::lock_guard lock(m_timerLock);
      m_timerEnding = true;
    }
    m_timerWake.notify_all();
    m_timer.join();
  }
  m_link.reset();
}

}  // namespace vellmar
