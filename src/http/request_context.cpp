/*
 * Ends a request by a flag set under the mutex or by a deadline fixed at construction; a wait
 * sleeps on the condition variable and takes its answer from Err.
 */
#include "http/request_context.h"

namespace vaultry::http {

void Context::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    canceled_ = true;
  }
  changed_.notify_all();
}

Error Context::Err() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (canceled_) return Error("context canceled", ErrorKind::kCanceled);
  }
  if (deadline_ && Clock::now() >= *deadline_) {
    return Error("context deadline exceeded", ErrorKind::kCanceled);
  }
  return Error();
}

bool Context::WaitFor(std::chrono::nanoseconds duration) const {
  Clock::time_point until = Clock::now() + duration;
  if (deadline_ && *deadline_ < until) until = *deadline_;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_until(lock, until, [this] { return canceled_; });
  // Err locks this same non-recursive mutex, so it must be released first.
  lock.unlock();
  return Err().ok();
}

}  // namespace vaultry::http
