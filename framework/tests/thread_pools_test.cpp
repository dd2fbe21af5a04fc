/*
 * Checks where ThreadPools runs the work given to spawn, spawn_blocking and spawn_after, and what
 * shutdown does with work that is running, queued, timed or late. Tasks report through promises or
 * atomics, and the tests wait on the futures with a time limit, so lost work fails a check. Tests
 * that need the blocking thread busy park a task on a shared future and release it later.
 */
#include "runtime/thread_pools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace lumo::framework::runtime {
namespace {

// How long a test waits for work it handed to a pool.
constexpr auto kWaitLimit = std::chrono::seconds(30);

// Waiting does not consume the result, so the caller may still call get() afterwards.
template <class T>
bool done_in_time(const std::future<T>& future) {
  return future.wait_for(kWaitLimit) == std::future_status::ready;
}

TEST(ThreadPools, WorkersAndBlockingPoolRunOffTheCallingThread) {
  ThreadPools pools(2, 2);
  std::promise<std::thread::id> worker, blocking;
  pools.spawn([&] { worker.set_value(std::this_thread::get_id()); });
  pools.spawn_blocking([&] { blocking.set_value(std::this_thread::get_id()); });
  auto on_worker = worker.get_future();
  auto on_blocking = blocking.get_future();
  ASSERT_TRUE(done_in_time(on_worker));
  ASSERT_TRUE(done_in_time(on_blocking));
  EXPECT_NE(on_worker.get(), std::this_thread::get_id());
  EXPECT_NE(on_blocking.get(), std::this_thread::get_id());
}

TEST(ThreadPools, BlockingWorkDoesNotHoldUpWorkers) {
  // One thread of each kind, so a single parked task fills the blocking pool.
  ThreadPools pools(1, 1);
  std::promise<void> release;
  auto released = release.get_future().share();
  pools.spawn_blocking([released] { released.wait(); });
  std::promise<void> ran;
  pools.spawn([&] { ran.set_value(); });
  // Never ready if both shared the one blocked thread.
  EXPECT_TRUE(done_in_time(ran.get_future()));
  // Lets the parked task end; until then it occupies the blocking thread.
  release.set_value();
}

TEST(ThreadPools, TimerRunsItsTask) {
  ThreadPools pools(1, 1);
  std::promise<void> fired;
  pools.spawn_after(std::chrono::milliseconds(1), [&] { fired.set_value(); });
  EXPECT_TRUE(done_in_time(fired.get_future()));
}

TEST(ThreadPools, ShutdownCancelsPendingTimersAndIgnoresLaterWork) {
  std::atomic<int> runs{0};
  {
    // The inner scope destroys the pools before the count is read, so a task run by the destructor
    // would be counted too.
    ThreadPools pools(1, 1);
    // An hour is far beyond the test's length, so a count of 1 would mean shutdown ran the timer's
    // task early.
    pools.spawn_after(std::chrono::hours(1), [&] { ++runs; });
    pools.shutdown();
    pools.spawn([&] { ++runs; });
    pools.spawn_blocking([&] { ++runs; });
  }
  EXPECT_EQ(runs.load(), 0);
}

TEST(ThreadPools, ThrowingTaskKeepsThePoolAlive) {
  ThreadPools pools(1, 1);
  // With a single worker, the next task runs only if the exception did not cost the pool that
  // worker.
  pools.spawn([] { throw std::runtime_error("boom"); });
  std::promise<void> next;
  pools.spawn([&] { next.set_value(); });
  EXPECT_TRUE(done_in_time(next.get_future()));
}

}  // namespace
}  // namespace lumo::framework::runtime

namespace lumo::framework::runtime {
namespace {

// Work queued behind a running blocking task is dropped at shutdown (its promise breaks at
// once), and the wait for the running one is bounded.
TEST(ThreadPools, ShutdownDropsQueuedBlockingWorkAndBoundsTheWait) {
  auto pools = std::make_unique<ThreadPools>(1, 1);
  std::promise<void> started;
  std::promise<void> release;
  auto released = release.get_future().share();
  pools->spawn_blocking([&started, released] {
    started.set_value();
    released.wait();
  });
  // Once `started` is set the only blocking thread is taken, so the next task has to queue.
  ASSERT_TRUE(done_in_time(started.get_future()));
  auto queued = std::make_shared<std::promise<int>>();
  auto answer = queued->get_future();
  pools->spawn_blocking([queued] { queued->set_value(1); });
  // Leaves the queued task as the promise's only owner. Dropping that task destroys the promise,
  // which makes the future ready with a broken-promise error.
  queued.reset();
  // The running task is still parked, so the 50 ms pass and shutdown answers false.
  EXPECT_FALSE(pools->shutdown(std::chrono::milliseconds(50)));
  // A wait of zero shows the promise was already broken when shutdown returned.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_THROW(answer.get(), std::future_error);
  release.set_value();
  pools.reset();  // the running task finishes under its own pool, after this object is gone
}

TEST(ThreadPools, ShutdownWaitsForRunningWorkWithinTheGrace) {
  ThreadPools pools(1, 1);
  std::atomic<bool> finished{false};
  std::promise<void> started;
  pools.spawn_blocking([&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  ASSERT_TRUE(done_in_time(started.get_future()));
  // The task needs about 50 ms of the 30 s allowed, so shutdown answers true, and `finished`
  // proves it waited for the end.
  EXPECT_TRUE(pools.shutdown(std::chrono::seconds(30)));
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace lumo::framework::runtime
