/*
 * Exercises the insertion-ordered map and the set with the same ordering rule. The tests change a
 * container, then walk it from begin to end and compare the sequence, so both lookup and order are
 * covered. A key type with a constant hash forces collisions, and further cases cover copies,
 * moves and erasing during a walk.
 */
#include "platform/KorArk/KorArkOHMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KorArk/KorArkOrderedOSet.h"

namespace {

// A key whose hash is the same for every value, so that every lookup has to tell keys apart by ==.
struct Colliding {
  int v;
  unsigned int Hash() const { return 7; }
  friend bool operator==(const Colliding& a, const Colliding& b) { return a.v == b.v; }
};

template <class Map>
std::vector<std::string> Keys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : map) keys.push_back(k);
  return keys;
}

TEST(KorArkOHMap, VisitsEntriesInInsertionOrderThroughReplaceAndRemove) {
  KorArkOHMap<std::string, int> map;
  // The order goes c, a, d, b, then c, a, b after the removal, then c, a, b, d once d is put back.
  for (const char* k : {"c", "a", "d", "b"}) map.Put(k, 1);
  map.Put("a", 5);  // replaced in its place
  EXPECT_TRUE(map.Remove("d"));
  EXPECT_FALSE(map.Remove("d"));
  map.Put("d", 2);  // back, at the end
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(*map.Find("a"), 5);
  EXPECT_EQ(map.Size(), 4);
  EXPECT_EQ(map.Find("z"), nullptr);
}

TEST(KorArkOHMap, InsertKeepsAnExistingValue) {
  KorArkOHMap<std::string, int> map;
  EXPECT_TRUE(map.Insert("k", 1).second);
  // Insert returns a pointer to the stored value and whether it was added, so a refused insert
  // still gives access to the old value, here 1.
  auto [value, added] = map.Insert("k", 2);
  EXPECT_FALSE(added);
  EXPECT_EQ(*value, 1);
  // The subscript creates the absent entry with value 0, so adding 3 leaves 3.
  map["n"] += 3;
  EXPECT_EQ(*map.Find("n"), 3);
}

TEST(KorArkOHMap, TellsCollidingKeysApart) {
  KorArkOHMap<Colliding, int> map;
  for (int i = 0; i < 50; ++i) map.Put(Colliding{i}, i * 10);
  // Removes keys 0, 2, up to 48. The 25 odd keys share their hash with the removed ones and must
  // stay reachable.
  for (int i = 0; i < 50; i += 2) map.Remove(Colliding{i});
  EXPECT_EQ(map.Size(), 25);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    const int* v = map.Find(Colliding{i});
    if (i % 2) {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, i * 10);
    } else {
      EXPECT_EQ(v, nullptr);
    }
  }
}

TEST(KorArkOHMap, CopiesAreIndependentAndMovesKeepEntries) {
  KorArkOHMap<std::string, int> map;
  map.Put("x", 1);
  map.Put("y", 2);
  KorArkOHMap<std::string, int> copy = map;
  copy.Put("x", 9);
  copy.Remove("y");
  EXPECT_EQ(*map.Find("x"), 1);
  EXPECT_TRUE(map.Contains("y"));
  KorArkOHMap<std::string, int> moved = std::move(map);
  EXPECT_EQ(Keys(moved), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(*moved.Find("y"), 2);
  // Assigning over a filled map replaces its contents: y disappears instead of being merged with
  // the copy.
  moved = copy;
  EXPECT_EQ(Keys(moved), (std::vector<std::string>{"x"}));
  EXPECT_EQ(*moved.Find("x"), 9);
}

TEST(KorArkOHMap, EraseWhileIterating) {
  KorArkOHMap<std::string, int> map;
  for (const char* k : {"a", "b", "c", "d"}) map.Put(k, k[0] - 'a');
  // Erase returns the iterator to the next entry, so the loop must not advance again after it.
  // Values are 0 to 3, so b and d go, and erasing d at the end must yield end().
  for (auto it = map.begin(); it != map.end();) it = it->second % 2 ? map.Erase(it) : std::next(it);
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(map.Contains("b"));
}

TEST(KorArkOrderedOSet, KeepsTheFirstPlaceOfEachValue) {
  KorArkOrderedOSet<std::string> set;
  EXPECT_TRUE(set.Insert("b"));
  EXPECT_TRUE(set.Insert("a"));
  EXPECT_FALSE(set.Insert("b"));
  EXPECT_TRUE(set.Insert("c"));
  EXPECT_TRUE(set.Remove("a"));
  // A removed value loses its place: b, a, c becomes b, c and then b, c, a. The refused second
  // insert of b above moves nothing.
  EXPECT_TRUE(set.Insert("a"));
  std::vector<std::string> seen(set.begin(), set.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(set.Contains("c"));
  EXPECT_EQ(set.Size(), 3);
}

}  // namespace
