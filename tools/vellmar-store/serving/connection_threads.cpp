/*
 * Runs each connection's task on a new thread and joins finished threads when the next task
 * arrives. A flag shared by the thread and its record in the list tells which threads have ended
 * their task, so that enqueue does not wait on a busy one.
 */
#include "serving/connection_threads.h"

#include <algorithm>
#include <chrono>

namespace vellmar::store {

void ConnectionThreads::enqueue(std::function<void()> task) {
  std::lock_guard lock(m_mutex);
  auto finished = std::partition(m_workers.begin(), m_workers.end(), [](const Worker& w) { return !*w.Done; });
  // Joining must come before the erase, since destroying a joinable std::thread terminates the
  // process.
  for (auto it = finished; it != m_workers.end(); ++it) it->Thread.join();
  m_workers.erase(finished, m_workers.end());
  auto done = std::make_shared<std::atomic<bool>>(false);
  m_workers.push_back({std::thread([task = std::move(task), done] {
                         task();
                         *done = true;
                       }),
                       done});
}

void ConnectionThreads::shutdown() {
  std::vector<Worker> workers;
  {
    std::lock_guard lock(m_mutex);
    // Swapping empties the member list, so a second call, such as the destructor's, finds nothing
    // to join.
    workers.swap(m_workers);
  }
  for (Worker& worker : workers) worker.Thread.join();
}

void ConfigureForStoreTraffic(httplib::Server& server) {
  server.new_task_queue = [] { return new ConnectionThreads(); };
  // Download clients keep a few connections for a whole run; a request count must not end them.
  server.set_keep_alive_max_count(1'000'000);
  server.set_tcp_nodelay(true);
}

std::thread ListenInBackground(httplib::Server& server) {
  // Shared because the thread may outlive this call; it ends the wait below when listening fails
  // before the server ever runs.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread listener([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  while (!server.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return listener;
}

}  // namespace vellmar::store
