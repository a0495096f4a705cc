// The advisory lock that serialises renewals of the host session between processes.
//
// Many runs of the plug-in (and of the host) may share one host session, and the token
// service accepts a refresh token only once: of several runs renewing at the same time,
// all but one would be left without a session. A run that is about to renew takes this
// lock first, reads the host file again, and renews only when no other run has done so
// meanwhile.
//
// The lock is flock(2) on a file of its own beside the host file, never on the host file
// itself, which the host replaces (a lock on a replaced file locks nothing). The kernel
// drops the lock when its holder ends, however it ends, so a run that was killed while
// renewing leaves nothing behind that stops the next one. The lock file stays in place,
// empty; removing it while another run waits on it would let two runs hold "the" lock.
//
// Not thread-safe; one lock per renewal.
#pragma once

#include <chrono>
#include <string>

#include "http/client.h"

namespace vaultry::host {

// How long a run waits for another run's renewal. The renewal's token request gives up
// when nothing arrives for the transport's stall limit; a few seconds more cover the
// holder's two file writes. After that the waiting run goes on without the lock.
inline constexpr std::chrono::milliseconds kSessionLockWait =
    http::kStallLimit + std::chrono::seconds(5);

class SessionLock {
 public:
  // Not held.
  SessionLock() = default;
  ~SessionLock();
  SessionLock(SessionLock&& other) noexcept;
  SessionLock& operator=(SessionLock&& other) noexcept;
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Takes the exclusive lock on the file at `path` (created 0600 when missing, its
  // directory 0700), waiting at most `max_wait`. The result is not held when the wait
  // ran out or the file cannot be opened; the caller then goes on unserialised.
  static SessionLock Acquire(const std::string& path, std::chrono::milliseconds max_wait);

  bool held() const { return fd_ >= 0; }

 private:
  explicit SessionLock(int fd) : fd_(fd) {}

  int fd_ = -1;  // the open lock file while held
};

}  // namespace vaultry::host
