/*
 * Runs queued jobs on threads that are started on demand and then wait for more, with one mutex
 * guarding queue, counters and thread list.
 */
#include "emulator/workers.h"

namespace vaultry::emulator {

ConnectionWorkers::ConnectionWorkers(size_t max_workers) : max_workers_(max_workers) {}

ConnectionWorkers::~ConnectionWorkers() { shutdown(); }

void ConnectionWorkers::enqueue(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
  // Every idle worker will take one queued job; start another only for the excess.
  if (jobs_.size() > idle_ && threads_.size() < max_workers_) {
    threads_.emplace_back([this] { Work(); });
  } else {
    wake_.notify_one();
  }
}

void ConnectionWorkers::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = true;
    // The threads are taken out under the lock but joined without it, because a worker needs the
    // mutex to finish. A second call, such as the destructor's, finds an empty list and joins
    // nothing.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

size_t ConnectionWorkers::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void ConnectionWorkers::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty() || shutting_down_; });
      --idle_;
      if (jobs_.empty()) return;  // shutting down with nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so other workers can take jobs meanwhile.
    job();
  }
}

}  // namespace vaultry::emulator
