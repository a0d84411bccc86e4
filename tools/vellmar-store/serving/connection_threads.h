#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellmar::store {

/// A cpp-httplib task queue that serves every connection on a thread of its own, so that kept-alive,
/// slow or stalled connections never make other clients wait for a worker. Finished threads are joined
/// when the next connection arrives; `shutdown` joins the rest.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> task) override;
  void shutdown() override;

 private:
  struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };

  std::mutex m_mutex;
  std::vector<Worker> m_workers;
};

/// Prepares `server` for store traffic: a thread per connection, connections kept alive for any number
/// of requests, and no delay on small writes.
void ConfigureForStoreTraffic(httplib::Server& server);

/// Runs `server.listen_after_bind()` (after a successful bind) on a new thread and returns it once the server
/// runs or has given up: cpp-httplib ignores a stop() that comes before its loop has started.
std::thread ListenInBackground(httplib::Server& server);

}  // namespace vellmar::store
