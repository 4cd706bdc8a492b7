/*
 * Tests WhenAllDone, which gathers a list of futures into one future holding a result for each
 * input. The aggregate succeeds even when inputs fail, because each failure is kept as an element
 * at its input's position. An empty list is done at once, and a cancelled token fails the
 * aggregate without waiting for the remaining inputs.
 */
#include "platform/KorAsyncLibrary/KorAsyncWhenAllDone.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"

namespace {

using TextFuture = KorAsyncFuture<std::string, long>;
using TextPromise = KorAsyncPromise<std::string, long>;

TEST(KorAsyncWhenAllDoneTest, ResultsKeepInputOrderWithMixedOutcomes) {
  std::vector<TextPromise> promises(4);
  std::vector<TextFuture> futures;
  for (auto& p : promises) futures.push_back(p.GetFuture());
  auto all = WhenAllDone(futures, "all four");
  EXPECT_EQ(all.GetName(), "all four");

  // Resolved in reverse order, from other threads.
  std::thread t3([&] { promises[3].SetValue("three"); });
  // Joining before the next thread starts fixes the order of resolution as 3, 2, 1, 0, so results
  // stored in order of arrival would come out reversed.
  t3.join();
  std::thread t2([&] { promises[2].SetError(E_FAIL); });
  t2.join();
  promises[1].SetValue("one");
  EXPECT_FALSE(all.IsDone());  // still waiting for the first
  std::thread t0([&] { promises[0].SetError(E_INVALIDARG); });
  t0.join();

  const auto& results = all.GetResult().GetValue();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].GetError(), E_INVALIDARG);
  EXPECT_EQ(results[1].GetValue(), "one");
  EXPECT_EQ(results[2].GetError(), E_FAIL);
  EXPECT_EQ(results[3].GetValue(), "three");
}

TEST(KorAsyncWhenAllDoneTest, EmptyListIsAlreadyDone) {
  auto all = WhenAllDone(std::vector<TextFuture>{}, "nothing");
  ASSERT_TRUE(all.IsDone());
  EXPECT_TRUE(all.GetResult().GetValue().empty());
}

TEST(KorAsyncWhenAllDoneTest, InputsResolvedOnPoolThreadsAllArrive) {
  KorArkSR<KorAsyncThreadPoolExecutor> pool = KorAsyncThreadPoolExecutor::Create(4);
  std::vector<TextFuture> futures;
  for (int i = 0; i < 64; ++i) {
    // Each continuation is posted to the four workers, so the 64 inputs can finish in any order
    // while the merged text must still read "x0,x1,x2," and so on.
    futures.push_back(
        TextFuture::FromValue("x").OnSuccess([i](const std::string& s) { return s + std::to_string(i); },
                                             KorAsyncOptions("", KorArkSR<KorIAsyncExecutor>(pool))));
  }
  auto merged = WhenAllDone(futures).OnSuccess(
      [](const std::vector<KorAsyncResult<std::string, long>>& results) {
        std::string text;
        // A failed input shows up as "?," in the text, because calling GetValue on it would end
        // the process.
        for (const auto& r : results) text += r.IsSuccess() ? r.GetValue() + "," : "?,";
        return text;
      },
      KorAsyncOptions("merge", KorAsyncInlineExecutor::Get()));
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += "x" + std::to_string(i) + ",";
  EXPECT_EQ(merged.GetResult().GetValue(), expected);
}

TEST(KorAsyncWhenAllDoneTest, CancellationFailsTheAggregateAtOnce) {
  KorAsyncCancellationSource source;
  TextPromise first;
  TextPromise second;
  auto all = WhenAllDone(std::vector<TextFuture>{first.GetFuture(), second.GetFuture()}, "cancellable",
                         source.GetToken());
  first.SetValue("a");
  EXPECT_FALSE(all.IsDone());
  source.Cancel();
  ASSERT_TRUE(all.IsDone());
  EXPECT_EQ(all.GetResult().GetError(), E_ABORT);
  // The aggregate is already settled when its last input arrives, so this late value must leave
  // the E_ABORT in place.
  second.SetValue("b");
  EXPECT_EQ(all.GetResult().GetError(), E_ABORT);
}

}  // namespace
