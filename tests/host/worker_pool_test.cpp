/*
 * Tests a worker pool and the request dispatcher that runs on it, using a fake platform bridge.
 * `blocking` builds tasks that spin until the test releases them or the pool stops them, and
 * `waitFor` polls a condition against a deadline. The tests check that quick work overtakes slow
 * work, that stopping drops queued tasks, that pipe reads fail without stalling other services,
 * and that a request still queued at stop is never answered.
 */
#include "core/worker_pool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <latch>

#include "fake_platform.hpp"

namespace kv::test {
namespace {

using namespace std::chrono_literals;

// A task that waits until the pool stops it (or the test lets it go).
WorkerPool::Task blocking(std::atomic<int>& running, const std::atomic<bool>& release) {
  // The lambda captures `running` and `release` by reference, so both must outlive every run of
  // the task.
  return [&](const std::stop_token& stop) {
    ++running;
    while (!release && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
    --running;
  };
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Returns false once the deadline passes, so a stuck pool fails the check instead of hanging the
  // test.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerPool, SlowTasksDoNotHoldUpQuickOnes) {
  std::atomic<int> running{0};  // declared before the pool: its tasks use them until it stops
  std::atomic<bool> release{false};
  std::atomic<bool> quick{false};
  WorkerPool pool(4, 16);
  // Six blocking tasks outnumber the pool's first argument of 4, so the quick task can only finish
  // if more threads than that are running.
  for (int i = 0; i < 6; ++i) pool.submit(blocking(running, release));
  pool.submit([&](const std::stop_token&) { quick = true; });
  EXPECT_TRUE(waitFor([&] { return quick.load(); })) << "the quick task waited for the slow ones";
  EXPECT_TRUE(waitFor([&] { return running == 6; }));
  EXPECT_LE(pool.threadCount(), 16U);
  // Releasing before the pool is destroyed lets the six tasks end on their own.
  release = true;
}

TEST(WorkerPool, StopDropsQueuedTasksAndEndsRunningOnesPromptly) {
  std::atomic<int> running{0};
  const std::atomic<bool> release{false};
  std::atomic<int> ranAfter{0};
  {
    WorkerPool pool(1, 1);
    pool.submit(blocking(running, release));
    ASSERT_TRUE(waitFor([&] { return running == 1; }));
    // With the single thread busy, these five stay queued, so `ranAfter` stays 0 only if stop
    // discards them.
    for (int i = 0; i < 5; ++i) pool.submit([&](const std::stop_token&) { ++ranAfter; });
    const auto started = std::chrono::steady_clock::now();
    pool.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // Submitted after stop, this task must never run either.
    pool.submit([&](const std::stop_token&) { ++ranAfter; });
  }
  EXPECT_EQ(running, 0);
  EXPECT_EQ(ranAfter, 0);
}

TEST(Dispatcher, FourReadsOfPipesLeaveTheOtherFileServicesAnswering) {
  TempFolder dir;
  Bridge bridge;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Four rejected reads of the FIFO, then more fs calls, show the fs module still answers
  // afterwards.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bridge.call("fs", "readFile", {{"path", fifo}})["error"],
              "path: " + fifo + ": not a regular file");
  }
  EXPECT_EQ(bridge.call("fs", "exists", {{"path", fifo}})["value"], true);
  EXPECT_EQ(bridge.call("fs", "readTextFile", {{"path", "/dev/zero"}})["error"],
            "path: /dev/zero: not a regular file");
}

TEST(Dispatcher, ARequestStillPendingWhenThePoolStopsIsNeverAnswered) {
  TempFolder dir;
  std::ofstream(dir / "plan.kestrovane") << "x";
  Bridge bridge;
  std::atomic<int> running{0};
  const std::atomic<bool> release{false};
  // Every thread the pool may grow to is busy, so the read stays queued (with a
  // thread to spare, it could be read and answered before the stop below).
  constexpr int kLargestPool = 16;
  for (int i = 0; i < kLargestPool; ++i) bridge.workers.submit(blocking(running, release));
  ASSERT_TRUE(waitFor([&] { return running == kLargestPool; }));
  // A thread count of 16 confirms that no spare thread can pick up the read.
  ASSERT_EQ(bridge.workers.threadCount(), static_cast<unsigned>(kLargestPool));
  bool answered = false;
  const std::string text = Json{{"key", Bridge::kKey},
                                {"id", 1},
                                {"module", "fs"},
                                {"op", "readFile"},
                                {"args", {{"path", dir / "plan.kestrovane"}}}}
                               .dump();
  ASSERT_TRUE(
      bridge.dispatcher.handle(text, Bridge::kOrigin, [&](std::string) { answered = true; }));
  bridge.workers.stop();
  // `pumpUntil` returning false after 200ms means the reply callback never ran.
  EXPECT_FALSE(bridge.mainThread.pumpUntil([&] { return answered; }, 200ms));
}

}  // namespace
}  // namespace kv::test
