/*
 * Runs each piece of work on its own thread and keeps the thread with a shared flag that the
 * thread sets as its last act. Start joins the flagged threads before adding a new one; the
 * destructor joins whatever is left.
 */
#include "ui/background_tasks.h"

namespace vellmar {

BackgroundTasks::~BackgroundTasks() {
  std::list<Task> tasks;
  {
    // The list is taken under the lock but joined outside it, so a long wait does not hold m_lock.
    std::lock_guard lock(m_lock);
    tasks.swap(m_tasks);
  }
  for (auto& task : tasks) task.Thread.join();
}

void BackgroundTasks::Start(std::function<void()> work) {
  CollectFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), done] {
    try {
      work();
    } catch (...) {
      // Tasks report their own failures; none may end the launcher.
    }
    *done = true;
  });
  std::lock_guard lock(m_lock);
  m_tasks.push_back({std::move(thread), done});
}

void BackgroundTasks::CollectFinished() {
  std::lock_guard lock(m_lock);
  for (auto it = m_tasks.begin(); it != m_tasks.end();) {
    if (*it->Done) {
      // The flag is set after the work has ended, so this join hardly waits.
      it->Thread.join();
      it = m_tasks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vellmar
