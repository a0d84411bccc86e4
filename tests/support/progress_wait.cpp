/*
 * Polls a condition until a steady-clock deadline. The condition is tried before the clock, so one
 * that already holds succeeds even with a zero bound.
 */
#include "support/progress_wait.h"

#include <thread>

namespace vellmar::test {

bool WaitForProgress(const std::function<bool()>& seen, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!seen()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vellmar::test
