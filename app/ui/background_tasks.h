#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vellmar {

/// The view's background work: each task runs on a thread of its own; finished threads are
/// collected on the next start, and destruction waits for the rest (their cancellation tokens
/// must have been signalled first, so that they end promptly).
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  ~BackgroundTasks();
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;

  void Start(std::function<void()> work);

 private:
  struct Task {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };

  void CollectFinished();

  std::mutex m_lock;
  std::list<Task> m_tasks;
};

}  // namespace vellmar
