#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace vellmar {

/// Threads that all run the same work, started so that the caller pays for one thread's creation
/// only: the first thread starts the others before it does its own share. When the system refuses
/// a thread, fewer run. Join (or destruction) waits for all of them.
class FannedThreads {
 public:
  /// Starts `count` threads (none when `count` is not positive) that each run `work`.
  FannedThreads(int count, std::function<void()> work);
  ~FannedThreads() { Join(); }
  FannedThreads(const FannedThreads&) = delete;
  FannedThreads& operator=(const FannedThreads&) = delete;

  void Join();

 private:
  std::function<void()> m_work;
  std::thread m_first;
  /// The first thread's own until it is joined.
  std::vector<std::thread> m_others;
};

}  // namespace vellmar
