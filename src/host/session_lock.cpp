#include "host/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "host/persistor.h"

namespace vaultry::host {
namespace {

// flock has no time limit of its own: a waiting run tries again at this pace. A renewal
// takes tens of milliseconds, so waiters get their turn soon after it ends.
constexpr std::chrono::milliseconds kRetryInterval{10};

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SessionLock::~SessionLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

SessionLock::SessionLock(SessionLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SessionLock& SessionLock::operator=(SessionLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SessionLock SessionLock::Acquire(const std::string& path, std::chrono::milliseconds max_wait) {
  if (!MakeDirs(ParentOf(path)).ok()) return SessionLock();
  // O_NOFOLLOW: whatever a link in the lock file's place leads to is not ours to lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return SessionLock();
  SessionLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return SessionLock();
    if (std::chrono::steady_clock::now() >= deadline) return SessionLock();
    std::this_thread::sleep_for(kRetryInterval);
  }
  return lock;
}

}  // namespace vaultry::host
