#include "emulator/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

// Jobs that wait until released.
struct Gate {
  void Pass() {
    ++entered;
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait(lock, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
  std::atomic<int> entered{0};
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

TEST(ConnectionWorkers, IdleWorkersEnd) {
  const size_t before = ThreadCount();
  ConnectionWorkers workers({.max_workers = 64, .idle_time = std::chrono::milliseconds(50)}, {});
  Gate gate;
  for (int i = 0; i < 20; ++i) workers.enqueue([&] { gate.Pass(); });
  ASSERT_TRUE(Eventually([&] { return gate.entered == 20; }));
  EXPECT_EQ(20u, workers.workers());
  EXPECT_LE(before + 20, ThreadCount());
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return workers.workers() == 0; }));
  // The threads are gone, not parked: the next job joins what has ended.
  std::atomic<bool> ran{false};
  workers.enqueue([&] { ran = true; });
  EXPECT_TRUE(Eventually([&] { return ran.load(); }));
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= before + 1; })) << ThreadCount();
}

TEST(ConnectionWorkers, AJobQueuedAtTheCapAsksForRoom) {
  std::atomic<int> asked{0};
  std::atomic<size_t> wanted{0};
  ConnectionWorkers workers({.max_workers = 2}, [&](size_t count) {
    ++asked;
    wanted = count;
    return size_t{0};
  });
  Gate gate;
  workers.enqueue([&] { gate.Pass(); });
  workers.enqueue([&] { gate.Pass(); });
  ASSERT_TRUE(Eventually([&] { return gate.entered == 2; }));
  EXPECT_EQ(0, asked);
  std::atomic<bool> ran{false};
  workers.enqueue([&] { ran = true; });
  EXPECT_EQ(1, asked);
  EXPECT_EQ(1u, wanted);
  // Nothing was closed: a little later the next one asks again, for both queued, and so
  // does the accept loop when idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  workers.enqueue([] {});
  EXPECT_EQ(2, asked);
  EXPECT_EQ(2u, wanted);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  workers.on_idle();
  EXPECT_EQ(3, asked);
  EXPECT_EQ(2u, workers.workers());
  EXPECT_FALSE(ran);
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return ran.load(); }));
  workers.shutdown();
  EXPECT_EQ(0u, workers.workers());
}

}  // namespace
}  // namespace vaultry::emulator::testing
