// The registry's prefix table: lookups in place by head + tail, insertion that keeps a present key, and
// removal that keeps every other key reachable, checked against a plain map over long mixed sequences.
#include "OrbCoreSession/KorOrbPrefixTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Table = KorOrbPrefixTable<int>;

// Widens each byte to one UTF-16 unit without decoding, which gives the right text for ASCII input
// such as the keys built below.
std::u16string Units(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

TEST(KorOrbPrefixTableTest, FindsByHeadAndTailWithTheKeysHash) {
  Table table;
  ASSERT_TRUE(table.Insert(u"pel:///", 1));
  ASSERT_TRUE(table.Insert(u"pel://host/vault/", 2));
  struct Case {
    const char* what;
    std::u16string_view head;
    std::u16string_view tail;
    int expected;  // 0: absent
  };
  const Case cases[] = {
      {"whole key as head", u"pel:///", u"", 1},         {"protocol + tail", u"pel", u":///", 1},
      {"cut key + slash", u"pel://", u"/", 1},           {"longer key", u"pel://host/vault/", u"", 2},
      {"split elsewhere", u"pel://host", u"/vault/", 2}, {"prefix of a key", u"pel://host/vault", u"", 0},
      {"key plus more", u"pel://host/vault/x", u"", 0},  {"empty key", u"", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tail's hash continues from the head's, so the result equals the hash of the joined key
    // wherever the cut falls, and no joined string has to be built for the lookup.
    const std::uint64_t hash =
        KorOrbPrefixHashMore(KorOrbPrefixHashMore(kKorOrbPrefixHashSeed, c.head), c.tail);
    const int* found = table.Find(c.head, c.tail, hash);
    EXPECT_EQ(found == nullptr ? 0 : *found, c.expected);
  }
  EXPECT_EQ(Table::HashOf(u"pel:///"), KorOrbPrefixHashMore(Table::HashOf(u"pel"), u":///"));
}

TEST(KorOrbPrefixTableTest, PresentKeyKeepsItsValueAndErasedKeyIsGone) {
  Table table;
  EXPECT_EQ(table.Find(u"a"), nullptr) << "an empty table finds nothing";
  EXPECT_FALSE(table.Erase(u"a"));
  EXPECT_TRUE(table.Insert(u"a", 1));
  EXPECT_FALSE(table.Insert(u"a", 2));
  ASSERT_NE(table.Find(u"a"), nullptr);
  EXPECT_EQ(*table.Find(u"a"), 1);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_TRUE(table.Erase(u"a"));
  EXPECT_FALSE(table.Erase(u"a"));
  EXPECT_EQ(table.Find(u"a"), nullptr);
  EXPECT_EQ(table.Size(), 0u);
  // Gives Clear a key to remove; otherwise the checks after it would pass on a table that was
  // already empty.
  EXPECT_TRUE(table.Insert(u"a", 3));
  table.Clear();
  EXPECT_EQ(table.Find(u"a"), nullptr);
  EXPECT_FALSE(table.HoldsKeyOfLength(1)) << "a cleared table has no key of any length";
  EXPECT_TRUE(table.Insert(u"a", 4)) << "a cleared table takes keys again";
}

// Random inserts and erases over a small key space (many probe runs that wrap and cross), each step
// checked against std::map: every key's presence and value, the size and the lengths of the keys.
TEST(KorOrbPrefixTableTest, AgreesWithAPlainMapOverLongSequences) {
  struct Case {
    int keySpace;
    int steps;
    unsigned seed;
  };
  const Case cases[] = {{8, 400, 1}, {40, 3000, 2}, {300, 20000, 3}, {5000, 40000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keySpace << " keys, seed " << c.seed);
    std::mt19937 random(c.seed);
    std::vector<std::u16string> keys;
    for (int k = 0; k < c.keySpace; ++k) keys.push_back(Units("file:///d" + std::to_string(k) + "/"));
    Table table;
    std::map<std::u16string, int> expected;
    for (int step = 0; step < c.steps; ++step) {
      const std::u16string& key = keys[random() % keys.size()];
      // Two of three steps insert, so inserts and erases both meet present and absent keys.
      if (random() % 3 != 0) {
        // The step number as value tells attempts apart: an insert that overwrote a present key
        // would differ from emplace, which leaves the old value.
        EXPECT_EQ(table.Insert(key, step), expected.emplace(key, step).second);
      } else {
        EXPECT_EQ(table.Erase(key), expected.erase(key) == 1);
      }
      ASSERT_EQ(table.Size(), expected.size()) << "step " << step;
      // The sweep visits every key, so it runs only now and then: for 400 steps at 0, 97, 194,
      // 291, 388 and 399.
      if (step % 97 == 0 || step == c.steps - 1) {
        for (const std::u16string& probe : keys) {
          auto it = expected.find(probe);
          const int* found = table.Find(probe);
          ASSERT_EQ(found != nullptr, it != expected.end()) << "step " << step;
          if (found != nullptr) {
            ASSERT_EQ(*found, it->second);
          }
        }
        // Built anew from the keys present now, so the table must drop a length once the last key
        // that has it is erased.
        std::set<std::size_t> lengths;
        for (const auto& [key, value] : expected) lengths.insert(key.size());
        for (std::size_t n = 0; n < 20; ++n) ASSERT_EQ(table.HoldsKeyOfLength(n), lengths.count(n) == 1) << n;
      }
    }
  }
}

}  // namespace
