/*
 * Tests a string holder that threads may share: Set and Get exchange whole values, and copies are
 * independent of their source. The second test lets two writers and two readers work on one object
 * at once.
 */
#include "platform/KorSysTS/KorSysTSUnicodeString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(KorSysTSUnicodeStringTest, SetGetAndCopies) {
  KorSysTSUnicodeString s;
  EXPECT_TRUE(s.IsEmpty());
  s.Set("value");
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_EQ(s.Get(), KorUnicodeString("value"));
  KorSysTSUnicodeString copy = s;
  s.Set("other");
  EXPECT_EQ(copy.Get(), KorUnicodeString("value"));
  copy = s;
  EXPECT_EQ(copy.Get(), KorUnicodeString("other"));
  KorSysTSUnicodeString& alias = copy;
  copy = alias;
  EXPECT_EQ(copy.Get(), KorUnicodeString("other"));
  EXPECT_EQ(KorSysTSUnicodeString(KorUnicodeString("init")).Get(), KorUnicodeString("init"));
}

TEST(KorSysTSUnicodeStringTest, ReadersNeverSeeAHalfWrittenValue) {
  const KorUnicodeString shortText("s");
  const KorUnicodeString longText(std::string(4096, 'L'));
  KorSysTSUnicodeString shared(shortText);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      // Both writers alternate between the texts, with `w` shifting one by a step. The lengths, 1
      // and 4096, make a mixed value easy to recognise.
      for (int i = 0; i < 2000; ++i) shared.Set((i + w) % 2 ? longText : shortText);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        KorUnicodeString v = shared.Get();
        if (v != shortText && v != longText) ++torn;
      }
    });
  }
  threads[0].join();
  threads[1].join();
  // The readers loop until this is set, so it has to come after the writers' joins and before the
  // readers' own.
  stop = true;
  threads[2].join();
  threads[3].join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
