/*
 * Runs a loop body on several threads that draw indices from one shared counter, so a slow index
 * does not hold up the rest. The first exception is kept under a mutex and stops further drawing;
 * it is rethrown only after the threads are joined.
 */
#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"

namespace vellmar {

void ParallelFor(std::size_t count, int maxParallel, const std::stop_token& cancel,
                 const std::function<void(std::size_t, const std::stop_token&)>& body) {
  ThrowIfCancelled(cancel);
  if (count == 0) return;
  LinkedStopSource stop(cancel);
  std::atomic<std::size_t> next{0};
  std::mutex errorLock;
  std::exception_ptr firstError;

  auto work = [&] {
    std::stop_token token = stop.Token();
    while (!token.stop_requested()) {
      std::size_t index = next.fetch_add(1);
      if (index >= count) return;
      try {
        body(index, token);
      } catch (...) {
        std::lock_guard lock(errorLock);
        if (!firstError) firstError = std::current_exception();
        stop.RequestStop();
        return;
      }
    }
  };

  // With count 3 and maxParallel 8 this gives 3 workers: two threads and the caller. A maxParallel
  // of zero or less gives one.
  std::size_t workers = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, maxParallel)));
  {
    // Leaving this scope joins the threads, which use the locals above by reference; after it
    // firstError can be read without the lock.
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();  // the calling thread is one of the workers
  }
  // A cancellation seen by a body because of the caller's token is the caller's cancellation.
  if (cancel.stop_requested()) throw CancelledError();
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace vellmar
