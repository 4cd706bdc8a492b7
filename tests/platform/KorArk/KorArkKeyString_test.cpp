/*
 * Checks strings that are interned: equal texts share one handle and one stored text object,
 * whichever constructor, assignment or thread brought them in. Equality of handles can therefore
 * stand for equality of texts. Ordering goes by hash key first and falls back on the text when two
 * keys collide. Addresses returned by asCUS serve as proof of identity in several tests.
 */
#include "platform/KorArk/KorArkKeyString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/KorArk/KorArkArray.h"

namespace {

TEST(KorArkKeyStringTest, NullDefaultAndEmptyTextAreTheSameHandle) {
  KorArkKeyString byDefault;
  EXPECT_EQ(KorArkKeyString::null().length(), 0);
  EXPECT_TRUE(byDefault == KorArkKeyString::null());
  EXPECT_TRUE(KorArkKeyString("") == KorArkKeyString::null());
  EXPECT_TRUE(KorArkKeyString::put(KorUnicodeString()) == KorArkKeyString::null());
  EXPECT_TRUE(KorArkKeyString(static_cast<const char*>(nullptr)) == KorArkKeyString::null());
  EXPECT_TRUE(byDefault.asCUS().IsEmpty());
  // Comparing addresses shows that the default handle shares the stored empty text and has no copy
  // of its own.
  EXPECT_EQ(&byDefault.asCUS(), &KorArkKeyString::null().asCUS());
}

TEST(KorArkKeyStringTest, EqualTextsInternToOneHandleWhateverTheirSource) {
  KorArkKeyString fromNarrow("pel");
  KorArkKeyString fromUnicode(KorUnicodeString("pel"));
  // The text is joined at run time, so the match cannot come from a shared literal.
  KorArkKeyString fromPut = KorArkKeyString::put(KorUnicodeString(std::string("pe") + "l"));
  KorArkKeyString assigned;
  assigned = KorUnicodeString("pel");
  KorArkKeyString assignedNarrow;
  assignedNarrow = "pel";

  for (const KorArkKeyString* k : {&fromUnicode, &fromPut, &assigned, &assignedNarrow}) {
    EXPECT_TRUE(*k == fromNarrow);
    EXPECT_EQ(&k->asCUS(), &fromNarrow.asCUS()) << "same handle gives the same text object";
  }
  // Interning is exact: letter case and a trailing space each make a different handle.
  EXPECT_TRUE(KorArkKeyString("pel") != KorArkKeyString("Pel"));
  EXPECT_TRUE(KorArkKeyString("pel") != KorArkKeyString("pel "));
  EXPECT_EQ(fromNarrow.length(), 3);
  EXPECT_EQ(fromNarrow.asCUS().ConvertToChar(), "pel");
}

TEST(KorArkKeyStringTest, HashKeyIsTheTextHash) {
  for (const char* text : {"", "file", "pavo", "\xC3\xA9t\xC3\xA9"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(KorArkKeyString(text).GetHashKey(), KorUnicodeString(text).ComputeHashKey());
  }
}

TEST(KorArkKeyStringTest, EqualityWithPlainText) {
  KorArkKeyString k("vault");
  EXPECT_TRUE(k == "vault");
  EXPECT_TRUE(k == KorUnicodeString("vault"));
  EXPECT_TRUE(KorUnicodeString("vault") == k);
  EXPECT_FALSE(k == "Vault");
  EXPECT_FALSE(k == "");
  EXPECT_TRUE(k != "vaults");
  EXPECT_TRUE(KorArkKeyString::null() == "");
  // A null pointer is treated as empty text in comparisons, as it is in the constructor.
  EXPECT_TRUE(KorArkKeyString::null() == static_cast<const char*>(nullptr));
}

TEST(KorArkKeyStringTest, HashCompareIsATotalOrderWithZeroOnlyForTheSameHandle) {
  std::vector<KorArkKeyString> keys;
  // The list holds the empty text and a pair with equal hash keys, so the order is tested on the
  // fallback too.
  for (const char* text : {"", "a", "b", "file", "pel", "pavo", "PW", "AW", "cache", "ojida", "upqea"}) {
    keys.emplace_back(text);
  }
  for (const auto& a : keys) {
    for (const auto& b : keys) {
      SCOPED_TRACE(a.asCUS().ConvertToChar() + " vs " + b.asCUS().ConvertToChar());
      int ab = KorArkKeyString::HashCompare(a, b);
      int ba = KorArkKeyString::HashCompare(b, a);
      EXPECT_EQ(ab == 0, a == b);
      // Swapping the arguments must flip the sign and keep the size, which the results -1, 0 and 1
      // satisfy.
      EXPECT_EQ(ab, -ba);
      // Checks transitivity: whenever a is before b and b is before c, a must be before c. Eleven
      // keys make 1331 combinations, few enough to try them all.
      for (const auto& c : keys) {
        if (ab < 0 && KorArkKeyString::HashCompare(b, c) < 0) {
          EXPECT_LT(KorArkKeyString::HashCompare(a, c), 0);
        }
      }
    }
  }
}

TEST(KorArkKeyStringTest, HashCompareSeparatesTextsWithTheSameHashKey) {
  // Two texts known to collide under the 32-bit string hash (XXH3 folded, KorUnicodeString.h).
  KorArkKeyString a("ojida");
  KorArkKeyString b("upqea");
  // Without a real collision the checks below would not reach the fallback on the text, so the
  // test stops here if the hash ever changes.
  ASSERT_EQ(a.GetHashKey(), b.GetHashKey());
  EXPECT_FALSE(a == b);
  // Equal hash keys fall back on the code-unit order of the texts: 'o' comes before 'u'.
  EXPECT_EQ(KorArkKeyString::HashCompare(a, b), -1);
  EXPECT_EQ(KorArkKeyString::HashCompare(b, a), 1);
}

TEST(KorArkKeyStringTest, ThreadsInterningTheSameTextsGetTheSameHandles) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 300;
  // The table has its full size before any thread starts, and each thread writes only to its own
  // row, so the writes need no lock.
  std::vector<std::vector<const KorUnicodeString*>> seen(kThreads,
                                                         std::vector<const KorUnicodeString*>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      // Each thread walks the texts in its own order so that first interning races between threads.
      for (int n = 0; n < kTexts; ++n) {
        // 7 and 300 have no common factor, so each thread visits every index once. The start
        // depends on the thread: thread 0 goes 0, 7, 14 and thread 1 goes 31, 38, 45.
        int i = (n * 7 + t * 31) % kTexts;
        KorArkKeyString k(KorUnicodeString("concurrent-" + std::to_string(i)));
        seen[t][i] = &k.asCUS();
      }
    });
  }
  // Joining comes before the reads, so every slot has been written and is visible to this thread.
  for (auto& th : threads) th.join();
  for (int i = 0; i < kTexts; ++i) {
    SCOPED_TRACE(i);
    // The key is a temporary and only the address of its text is kept. The comparison relies on an
    // interned text staying in place after the handles to it have gone.
    const KorUnicodeString* expected =
        &KorArkKeyString(KorUnicodeString("concurrent-" + std::to_string(i))).asCUS();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][i], expected);
  }
}

TEST(KorArkKeyStringTest, ArraysHashAndLocateKeyStringsThroughTheirHandles) {
  KorArkArray<KorArkKeyString> keys;
  keys.Append("file");
  keys.Append("pel");
  // The searched key is built separately, so the match shows that two independent internings meet
  // in one handle.
  EXPECT_EQ(keys.Locate(KorArkKeyString("pel")), 1);
  EXPECT_EQ(keys.Locate(KorArkKeyString("pavo")), -1);
  // The manager must use the key's own hash, which is the hash of its text, and not something
  // derived from an address.
  EXPECT_EQ(KorArkDefaultCollecManager<KorArkKeyString>::Hash(keys[0]), KorArkKeyString("file").GetHashKey());
}

}  // namespace
