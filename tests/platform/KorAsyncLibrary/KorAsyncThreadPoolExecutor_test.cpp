/*
 * Tests the thread pool's promises about where tasks run and what happens when its last reference
 * goes. Releasing the pool from outside waits for the queued tasks, and tasks see themselves on
 * worker threads and not on the poster's thread. A release made inside a task must finish too.
 */
#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/KorAsyncLibrary/KorAsyncFuture.h"

namespace {

TEST(KorAsyncThreadPoolExecutorTest, ReleasingThePoolRunsEveryQueuedTask) {
  std::atomic<int> done{0};
  {
    KorArkSR<KorAsyncThreadPoolExecutor> pool = KorAsyncThreadPoolExecutor::Create(2);
    EXPECT_EQ(pool->ThreadCount(), 2u);
    for (int i = 0; i < 1000; ++i) {
      pool->Post([&done] {
        std::this_thread::yield();
        done.fetch_add(1);
      });
    }
  }  // joins here
  EXPECT_EQ(done.load(), 1000);
}

TEST(KorAsyncThreadPoolExecutorTest, TasksRunOnlyOnWorkerThreads) {
  KorArkSR<KorAsyncThreadPoolExecutor> pool = KorAsyncThreadPoolExecutor::Create(3);
  EXPECT_FALSE(pool->IsWorkerThread());
  std::atomic<int> offWorker{0};
  std::atomic<int> onCaller{0};
  std::thread::id caller = std::this_thread::get_id();
  KorAsyncPromise<int, long> finished;
  std::atomic<int> left{300};
  for (int i = 0; i < 300; ++i) {
    pool->Post([&, caller] {
      if (!pool->IsWorkerThread()) offWorker.fetch_add(1);
      if (std::this_thread::get_id() == caller) onCaller.fetch_add(1);
      // fetch_sub returns the count before the subtraction, so the task that sees 1 is the last of
      // the 300 and wakes the waiting test after all checks have been counted.
      if (left.fetch_sub(1) == 1) finished.SetValue(0);
    });
  }
  finished.GetFuture().Wait();
  EXPECT_EQ(offWorker.load(), 0);
  EXPECT_EQ(onCaller.load(), 0);
}

TEST(KorAsyncThreadPoolExecutorTest, LastReleaseFromAWorkerDoesNotDeadlock) {
  KorAsyncPromise<bool, long> released;
  {
    KorArkSR<KorAsyncThreadPoolExecutor> pool = KorAsyncThreadPoolExecutor::Create(2);
    KorAsyncThreadPoolExecutor* raw = pool.get();
    // The promise is resolved after Reset, so a worker that waited for itself while destroying the
    // pool would leave the final GetResult blocked.
    raw->Post([keep = pool, released]() mutable {
      keep.Reset();  // may be the last reference: the pool is destroyed on this worker
      released.SetValue(true);
    });
  }
  EXPECT_TRUE(released.GetFuture().GetResult().GetValue());
}

}  // namespace
