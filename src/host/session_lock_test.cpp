/*
 * Checks that a session lock admits one holder at a time and comes free when that holder lets go
 * or dies. Each test locks a file in its own temporary directory and reads the outcome from
 * held(), as Acquire returns an object either way. Rivals are a second open in the same process, a
 * forked child and a thread.
 */
#include "host/session_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/test_support.h"

namespace vaultry::host {
namespace {

using testing::Mode;
using testing::TempDir;

constexpr std::chrono::milliseconds kShortWait{50};

TEST(SessionLock, OneHolderAtATimeAndTheFileIsOwnerOnly) {
  TempDir dir;
  const std::string path = dir / "cfg/vaultry-session.lock";
  {
    SessionLock first = SessionLock::Acquire(path, kShortWait);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(0600u, Mode(path));
    EXPECT_EQ(0700u, Mode(dir / "cfg"));
    // flock locks belong to an open file, so a second open in this process waits too.
    EXPECT_FALSE(SessionLock::Acquire(path, kShortWait).held());

    SessionLock moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(SessionLock::Acquire(path, kShortWait).held());
  }
  EXPECT_TRUE(SessionLock::Acquire(path, kShortWait).held());
  EXPECT_TRUE(testing::Exists(path));  // left in place for the next run
}

TEST(SessionLock, AKilledHolderLeavesNoStaleLock) {
  TempDir dir;
  const std::string path = dir / "vaultry-session.lock";
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SessionLock lock = SessionLock::Acquire(path, kShortWait);
    const char held = lock.held() ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies before writing makes read()
  // return 0 instead of blocking forever.
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(1, read(ready[0], &held, 1));
  close(ready[0]);
  ASSERT_EQ('y', held);
  EXPECT_FALSE(SessionLock::Acquire(path, kShortWait).held());

  kill(child, SIGKILL);
  int status = 0;
  // Reaping the child first ensures it has exited and its descriptors are closed before the lock
  // is tried again.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(SessionLock::Acquire(path, kShortWait).held());
}

TEST(SessionLock, AWaiterGetsTheLockWhenTheHolderLetsGo) {
  TempDir dir;
  const std::string path = dir / "vaultry-session.lock";
  SessionLock held = SessionLock::Acquire(path, kShortWait);
  ASSERT_TRUE(held.held());
  bool waiter_held = false;
  std::thread waiter(
      [&] { waiter_held = SessionLock::Acquire(path, std::chrono::seconds(10)).held(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Assigning an empty lock drops the held one while the waiter is still within its ten seconds;
  // join() then makes waiter_held readable without a mutex.
  held = SessionLock();
  waiter.join();
  EXPECT_TRUE(waiter_held);
}

}  // namespace
}  // namespace vaultry::host
