// Cancellation of a request: a cancel signal and an optional deadline.
//
// Safe to share between threads: one thread may cancel while others wait or check.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace vaultry::http {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context() = default;
  explicit Context(Clock::time_point deadline) : deadline_(deadline) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Ends the context; waiters wake at once.
  void Cancel();
  // The empty error while the context is live; "context canceled" or "context
  // deadline exceeded" (kind ErrorKind::kCanceled) once it has ended.
  Error Err() const;
  bool Done() const { return !Err().ok(); }
  // Waits for `duration` or until the context ends, whichever comes first. Returns
  // false when the context ended.
  bool WaitFor(std::chrono::nanoseconds duration) const;

 private:
  std::optional<Clock::time_point> deadline_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool canceled_ = false;
};

}  // namespace vaultry::http
