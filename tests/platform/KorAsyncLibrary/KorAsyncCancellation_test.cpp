/*
 * Checks how a cancellation source and its tokens behave. Callbacks registered through a token run
 * during the source's first Cancel, in the order they were added, while a later Cancel returns
 * false and runs nothing. A default-constructed token has no source, so it drops the callbacks
 * given to it. The last test calls Cancel from four threads at once.
 */
#include "platform/KorAsyncLibrary/KorAsyncCancellation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(KorAsyncCancellationTest, CallbacksRunOnceInRegistrationOrder) {
  KorAsyncCancellationSource source;
  KorAsyncCancellationToken token = source.GetToken();
  std::string order;
  token.Register([&] { order += "a"; });
  // Sits between the two kept callbacks, so a removal that had no effect would give "axb" instead
  // of "ab".
  std::uint64_t removed = token.Register([&] { order += "x"; });
  token.Register([&] { order += "b"; });
  EXPECT_TRUE(token.Unregister(removed));
  EXPECT_FALSE(token.IsCancellationRequested());

  EXPECT_TRUE(source.Cancel());
  EXPECT_EQ(order, "ab");
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_FALSE(source.Cancel());
  EXPECT_EQ(order, "ab");
  // Registering after cancellation runs the callback at once.
  EXPECT_EQ(token.Register([&] { order += "c"; }), 0u);
  EXPECT_EQ(order, "abc");
}

TEST(KorAsyncCancellationTest, DefaultTokenIsNeverCancelled) {
  KorAsyncCancellationToken token;
  bool ran = false;
  EXPECT_FALSE(token.CanBeCancelled());
  EXPECT_EQ(token.Register([&] { ran = true; }), 0u);
  EXPECT_FALSE(token.IsCancellationRequested());
  EXPECT_FALSE(ran);
}

TEST(KorAsyncCancellationTest, ConcurrentCancelRunsEachCallbackOnce) {
  KorAsyncCancellationSource source;
  std::vector<std::atomic<int>> runs(100);
  for (auto& r : runs) source.GetToken().Register([&r] { r.fetch_add(1); });
  std::vector<std::thread> threads;
  std::atomic<int> firstCalls{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (source.Cancel()) firstCalls.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  // Four threads call Cancel, but just one of them may be told that it made the change.
  EXPECT_EQ(firstCalls.load(), 1);
  for (auto& r : runs) ASSERT_EQ(r.load(), 1);
}

}  // namespace
