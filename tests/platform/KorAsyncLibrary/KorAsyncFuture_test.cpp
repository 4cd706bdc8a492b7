/*
 * Tests the promise and future pair: a promise resolves a shared state once, with a value or an
 * error, and continuations attached to its futures turn that outcome into new futures. The tests
 * follow a result through OnSuccess and OnError chains, through executors that choose the running
 * thread, and through cancellation, which settles a continuation's future early. Two stress tests
 * race resolvers against each other and against attaching threads. The death tests at the end pin
 * the checks that stop the process on misuse.
 */
#include "platform/KorAsyncLibrary/KorAsyncFuture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"

namespace {

using IntFuture = KorAsyncFuture<int, long>;
using IntPromise = KorAsyncPromise<int, long>;

TEST(KorAsyncFutureTest, FirstResolutionWinsAndLaterOnesAreRefused) {
  enum Op { kValue, kError };
  struct Case {
    const char* name;
    Op first;
    Op second;
  };
  const Case cases[] = {
      {"value then value", kValue, kValue},
      {"value then error", kValue, kError},
      {"error then value", kError, kValue},
      {"error then error", kError, kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntPromise promise;
    IntFuture future = promise.GetFuture();
    EXPECT_FALSE(future.IsDone());
    // Sends either kind of outcome through one call, so the table covers all four pairs of value
    // and error. The second attempt uses 8, so a state that was overwritten would no longer hold
    // 7.
    auto apply = [&](Op op, int value) {
      return op == kValue ? promise.SetValue(value) : promise.SetError(value);
    };
    EXPECT_TRUE(apply(c.first, 7));
    EXPECT_FALSE(apply(c.second, 8));
    ASSERT_TRUE(future.IsDone());
    const auto& result = future.GetResult();
    ASSERT_EQ(result.IsSuccess(), c.first == kValue);
    // The conditional evaluates just the branch that matches the outcome. That matters because
    // GetValue on a failure ends the process, as the death test below shows.
    EXPECT_EQ(c.first == kValue ? result.GetValue() : result.GetError(), 7);
  }
}

TEST(KorAsyncFutureTest, DroppedPromiseFailsItsFutureInsteadOfHanging) {
  IntFuture future;
  {
    IntPromise promise("dropped");
    // Both handles share one state and both are gone at the closing brace. The state then has no
    // one left to resolve it, so it is failed with E_UNEXPECTED and a waiting reader can go on.
    // The name is still readable afterwards through the future.
    IntPromise copy = promise;
    future = promise.GetFuture();
  }
  ASSERT_TRUE(future.IsDone());
  ASSERT_TRUE(future.GetResult().IsFailure());
  EXPECT_EQ(future.GetResult().GetError(), E_UNEXPECTED);
  EXPECT_EQ(future.GetName(), "dropped");
}

TEST(KorAsyncFutureTest, OnSuccessAcceptsValuesResultsAndFutures) {
  IntPromise source;
  std::string order;
  // No executor is named, so this continuation runs inside SetValue on the calling thread. The
  // test relies on that when it reads order straight after SetValue, without waiting or locking.
  IntFuture plain = source.GetFuture().OnSuccess([&](const int& v) {
    order += "plain;";
    return v + 1;
  });
  auto asText = source.GetFuture().OnSuccess([](const int& v) { return std::to_string(v); },
                                             KorAsyncOptions("to text"));
  // A returned result is unwrapped: its failure becomes the error of the new future, so the value
  // 4 gives the error 40 and not a success that holds a failed result.
  IntFuture refused = source.GetFuture().OnSuccess(
      [](const int& v) { return KorAsyncResult<int, long>::Failure(static_cast<long>(v) * 10); });
  IntPromise inner;
  // A returned future is unwrapped too, which is why the type is IntFuture and not a future of a
  // future. The outer one stays pending until inner is resolved, even though its own continuation
  // has already run.
  IntFuture flattened = source.GetFuture().OnSuccess([inner](const int&) { return inner.GetFuture(); });

  EXPECT_FALSE(plain.IsDone());
  source.SetValue(4);
  EXPECT_EQ(order, "plain;");
  EXPECT_EQ(plain.GetResult().GetValue(), 5);
  EXPECT_EQ(asText.GetResult().GetValue(), "4");
  EXPECT_EQ(asText.GetName(), "to text");
  EXPECT_EQ(refused.GetResult().GetError(), 40);
  EXPECT_FALSE(flattened.IsDone());  // waits for the inner future
  std::thread resolver([inner] { inner.SetValue(99); });
  // Called before the join, so inner may still be unresolved here and GetResult has to block until
  // the other thread sets 99.
  EXPECT_EQ(flattened.GetResult().GetValue(), 99);
  resolver.join();
}

TEST(KorAsyncFutureTest, FailureSkipsOnSuccessAndReachesOnError) {
  std::atomic<int> successRuns{0};
  IntFuture failed = IntFuture::FromError(E_FAIL);
  IntFuture chained = failed.OnSuccess([&](const int& v) {
    ++successRuns;
    return v;
  });
  // The error passes through the skipped OnSuccess unchanged, so this handler sees E_FAIL and
  // turns it into the success value 1. In the opposite case below, a success of 3 passes OnError
  // by and keeps its value.
  IntFuture recovered = chained.OnError([](const long& e) { return e == E_FAIL ? 1 : 2; });
  IntFuture untouched = IntFuture::FromValue(3).OnError([](const long&) { return -1; });

  EXPECT_EQ(successRuns.load(), 0);
  EXPECT_EQ(chained.GetResult().GetError(), E_FAIL);
  EXPECT_EQ(recovered.GetResult().GetValue(), 1);
  EXPECT_EQ(untouched.GetResult().GetValue(), 3);
}

// Several threads resolve many futures while several others attach continuations to them: every
// continuation must run exactly once and see its own future's value.
TEST(KorAsyncFutureTest, ConcurrentResolutionAndAttachmentLoseNothing) {
  constexpr int kFutures = 2000;
  constexpr int kResolvers = 4;
  constexpr int kAttachers = 4;
  constexpr int kAttachPerThread = 3000;
  std::vector<IntPromise> promises(kFutures);
  std::vector<IntFuture> futures;
  for (auto& p : promises) futures.push_back(p.GetFuture());
  std::vector<std::atomic<int>> runs(kFutures);
  std::vector<std::atomic<int>> attached(kFutures);
  std::atomic<int> wrongValues{0};
  std::vector<std::atomic<int>> wins(kFutures);
  // Holds all threads back until the last one has been created, so that resolving and attaching
  // overlap as much as possible.
  std::atomic<bool> go{false};

  std::vector<std::thread> threads;
  for (int r = 0; r < kResolvers; ++r) {
    threads.emplace_back([&, r] {
      while (!go.load()) std::this_thread::yield();
      // Every resolver tries every future; exactly one attempt per future may succeed.
      for (int k = 0; k < kFutures; ++k) {
        // Since 7 and 2000 share no factor, k * 7 visits each index exactly once per resolver. The
        // r * 13 offset makes the resolvers start apart: resolver 1 begins at 13, 20, 27.
        int i = (k * 7 + r * 13) % kFutures;
        if (promises[i].SetValue(i)) wins[i].fetch_add(1);
      }
    });
  }
  for (int a = 0; a < kAttachers; ++a) {
    threads.emplace_back([&, a] {
      std::mt19937 random(static_cast<unsigned>(a + 1));
      while (!go.load()) std::this_thread::yield();
      for (int k = 0; k < kAttachPerThread; ++k) {
        int i = static_cast<int>(random() % kFutures);
        attached[i].fetch_add(1);
        futures[i].Subscribe([&, i](const KorAsyncResult<int, long>& result) {
          if (!result.IsSuccess() || result.GetValue() != i) wrongValues.fetch_add(1);
          runs[i].fetch_add(1);
        });
      }
    });
  }
  go.store(true);
  for (auto& t : threads) t.join();

  EXPECT_EQ(wrongValues.load(), 0);
  int mismatched = 0;
  for (int i = 0; i < kFutures; ++i) {
    // After the joins no SetValue or Subscribe is still under way, so the counters are final. A
    // lost continuation leaves runs below attached, and one that ran twice leaves it above.
    if (runs[i].load() != attached[i].load() || wins[i].load() != 1) ++mismatched;
  }
  EXPECT_EQ(mismatched, 0);
  for (int i = 0; i < kFutures; ++i) {
    ASSERT_EQ(futures[i].GetResult().GetValue(), i);
  }
}

TEST(KorAsyncFutureTest, RacingResolversExactlyOneWins) {
  for (int round = 0; round < 200; ++round) {
    IntPromise promise;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        if (t % 2 ? promise.SetValue(t) : promise.SetError(t)) winners.fetch_add(1);
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(winners.load(), 1) << "round " << round;
  }
}

TEST(KorAsyncFutureTest, ContinuationRunsOnTheNamedPoolExecutor) {
  KorArkSR<KorAsyncThreadPoolExecutor> pool = KorAsyncThreadPoolExecutor::Create(3);
  IntPromise promise;
  KorAsyncOptions options("on pool", KorArkSR<KorIAsyncExecutor>(pool));
  auto onWorker = promise.GetFuture().OnSuccess(
      [pool](const int& v) { return pool->IsWorkerThread() ? v : -1; }, options);
  auto inlineRun = promise.GetFuture().OnSuccess([pool](const int&) { return !pool->IsWorkerThread(); },
                                                 KorAsyncOptions("inline", KorAsyncInlineExecutor::Get()));
  promise.SetValue(12);
  EXPECT_EQ(onWorker.GetResult().GetValue(), 12);
  // The inline executor runs the continuation on the thread that called SetValue, which is this
  // test's thread and not a pool worker.
  EXPECT_TRUE(inlineRun.GetResult().GetValue());
  // Attached after resolution: still posted to the pool, not run on this thread.
  auto late = promise.GetFuture().OnSuccess([pool](const int&) { return pool->IsWorkerThread(); }, options);
  EXPECT_TRUE(late.GetResult().GetValue());
}

TEST(KorAsyncFutureTest, CancelledOptionsSkipTheContinuation) {
  KorAsyncCancellationSource source;
  IntPromise promise;
  std::atomic<int> runs{0};
  IntFuture chained = promise.GetFuture().OnSuccess(
      [&](const int& v) {
        ++runs;
        return v;
      },
      KorAsyncOptions("cancellable", {}, source.GetToken()));
  EXPECT_TRUE(source.Cancel());
  // The continuation's future fails at once, before its source is resolved.
  ASSERT_TRUE(chained.IsDone());
  EXPECT_EQ(chained.GetResult().GetError(), E_ABORT);
  // Resolving the source after the cancellation must neither run the continuation nor replace the
  // E_ABORT already stored.
  promise.SetValue(1);
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(chained.GetResult().GetError(), E_ABORT);
}

TEST(KorAsyncFutureDeathTest, ReadingTheValueOfAFailureIsAContractViolation) {
  IntFuture failed = IntFuture::FromError(E_FAIL);
  // EXPECT_DEATH runs the statement in a child process and matches its error output against the
  // text, so this process carries on to the second check.
  EXPECT_DEATH(failed.GetResult().GetValue(), "KorAsyncResult::GetValue on a failure");
  IntFuture empty;
  EXPECT_DEATH(empty.IsDone(), "KorAsyncFuture used without a state");
}

}  // namespace
