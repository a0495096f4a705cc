// The server's connection workers. The HTTP library serves each connection on one thread
// from accept to close, idle keep-alive time included, so a fixed pool lets a handful of
// idle, slow or deliberately delayed clients hold every thread while others wait. This
// queue starts a new worker whenever a connection arrives and no worker is free, up to a
// hard cap; workers stay for later connections. Thread-safe.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vaultry::emulator {

class ConnectionWorkers : public httplib::TaskQueue {
 public:
  // At most `max_workers` connections are served at once; more wait in arrival order.
  explicit ConnectionWorkers(size_t max_workers);
  ~ConnectionWorkers() override;
  ConnectionWorkers(const ConnectionWorkers&) = delete;
  ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

  void enqueue(std::function<void()> job) override;
  // Runs the jobs already queued, then ends and joins every worker.
  void shutdown() override;

  // The number of workers started so far.
  size_t workers() const;

 private:
  void Work();

  const size_t max_workers_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;  // workers waiting for a job
  bool shutting_down_ = false;
};

}  // namespace vaultry::emulator
