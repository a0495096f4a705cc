#include "emulator/workers.h"

#include <algorithm>

namespace vaultry::emulator {
namespace {

constexpr std::chrono::milliseconds kPauseAfterFruitlessLook{20};
constexpr std::chrono::milliseconds kRoomExpectedWithin{50};

}  // namespace

ConnectionWorkers::ConnectionWorkers(WorkerLimits limits, CloseConnections close_connections)
    : limits_(limits), close_connections_(std::move(close_connections)) {}

ConnectionWorkers::~ConnectionWorkers() { shutdown(); }

void ConnectionWorkers::enqueue(std::function<void()> job) {
  std::vector<std::thread> ended;
  bool full = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    ended.swap(finished_);
    // Every idle worker will take one queued job; start another only for the excess.
    if (jobs_.size() <= idle_) {
      wake_.notify_one();
    } else if (threads_.size() < limits_.max_workers) {
      threads_.emplace_back([this] { Work(); });
    } else {
      full = true;
    }
  }
  // Workers that ended have left Work, or are about to: joining them takes no time.
  for (auto& t : ended) t.join();
  if (full) MakeRoom();
}

void ConnectionWorkers::on_idle() { MakeRoom(); }

void ConnectionWorkers::MakeRoom() {
  size_t wanted;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (now < next_look_) return;
    // Closed connections whose workers have not come back by now (queued ones, or ones
    // whose worker is busy in a handler) bring no room soon.
    if (now - last_closed_ > kRoomExpectedWithin) closing_ = 0;
    const size_t coming = idle_ + closing_;
    if (threads_.size() < limits_.max_workers || jobs_.size() <= coming) return;
    // Closing more than are being served would close queued ones, the newcomers too.
    wanted = std::min(std::max(jobs_.size() - coming, limits_.max_workers / 32 + 1),
                      threads_.size() - std::min(closing_, threads_.size()));
  }
  if (!close_connections_) return;
  const size_t closed = close_connections_(wanted);
  std::lock_guard<std::mutex> lock(mutex_);
  closing_ += closed;
  if (closed > 0) last_closed_ = now;
  // Nothing could be closed yet (all connections too new, say): looking again at each of
  // a burst of newcomers would only hold up accepting them.
  if (closed == 0) next_look_ = now + kPauseAfterFruitlessLook;
}

void ConnectionWorkers::shutdown() {
  std::list<std::thread> threads;
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutting_down_ = true;
    threads.swap(threads_);
    ended.swap(finished_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
  for (auto& t : ended) t.join();
}

size_t ConnectionWorkers::workers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void ConnectionWorkers::Work() {
  for (bool served = false;; served = true) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Which connection ended is not known; any one that did makes the room expected.
      if (served && closing_ > 0) --closing_;
      ++idle_;
      wake_.wait_for(lock, limits_.idle_time, [this] { return !jobs_.empty() || shutting_down_; });
      --idle_;
      if (jobs_.empty()) {
        // Idle for too long: hand this thread over to be joined. At shutdown the
        // threads are joined from the lists as they were then.
        if (!shutting_down_) {
          auto self = std::find_if(threads_.begin(), threads_.end(), [](const std::thread& t) {
            return t.get_id() == std::this_thread::get_id();
          });
          finished_.push_back(std::move(*self));
          threads_.erase(self);
        }
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace vaultry::emulator
