/*
 * Exercises a string-keyed map of pointers: how many buckets it takes, the insertion order its
 * iterators follow, and which calls free the values. The tests fill maps with fake pointers from
 * one helper and compare the keys walked from cBegin with the order in which they were put. Only
 * the test of the Delete family stores real heap memory, because those calls free what they find.
 * The two death tests at the end cover broken preconditions, where the process stops instead of
 * returning a code.
 */
#include "OrbUtils/KorUnicodeStringToVoidPtrHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Map = KorUnicodeStringToVoidPtrHashMap;

// Distinct stand-in pointer values; the map never dereferences them.
void* Tag(int i) {
  // Even Tag(0) is 0x1000 and so not null, which lets a stored value be told from a null pointer;
  // Tag(1) is 0x1010.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + 16 * i));
}

std::vector<std::string> KeysInIterationOrder(const Map& map) {
  std::vector<std::string> keys;
  for (auto it = map.cBegin(); !it.IsEnd(); it.Next()) keys.push_back(it.GetKey().ConvertToChar());
  return keys;
}

// Keys whose order is neither sorted nor hash-like.
std::vector<std::string> ScrambledKeys(int n) {
  std::vector<std::string> keys;
  // For i = 0, 1, 2, 3 this gives k11a, k48z, k85a, k21z. 37 shares no factor with 101, so the
  // keys are distinct up to n = 101; a repeat would replace an entry and break the expected
  // counts.
  for (int i = 0; i < n; ++i) keys.push_back("k" + std::to_string((i * 37 + 11) % 101) + (i % 2 ? "z" : "a"));
  return keys;
}

// The bucket count is the length divided by the load factor, rounded up: 100 / 0.75 = 133.3 gives
// 134. A length or load factor out of range falls back by itself, to 12 or 0.75, so the NaN row
// still uses its length: 5 / 0.75 = 6.7 gives 7.
TEST(KorUnicodeStringToVoidPtrHashMapTest, SizingFollowsLengthAndLoadFactor) {
  struct Case {
    int length;
    float loadFactor;
    int buckets;
    float inverse;
  } cases[] = {
      {12, 0.75f, 16, 1.0f / 0.75f},
      {0, 0.0f, 16, 1.0f / 0.75f},  // both out of range: the defaults
      {100, 0.5f, 200, 2.0f},
      {-7, 100.5f, 16, 1.0f / 0.75f},
      {1, 0.1f, 10, 10.0f},
      {10, 100.0f, 1, 0.01f},
      {24, 0.75f, 32, 1.0f / 0.75f},
      {100, 0.75f, 134, 1.0f / 0.75f},
      {5, std::numeric_limits<float>::quiet_NaN(), 7, 1.0f / 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " load factor " << c.loadFactor);
    Map built(c.length, c.loadFactor);
    EXPECT_EQ(built.GetTableLength(), c.buckets);
    EXPECT_FLOAT_EQ(built.GetInverseLoadFactor(), c.inverse);
    EXPECT_EQ(built.GetLength(), 0);
    EXPECT_EQ(built.IsEmpty(), 1);

    Map cleared;
    cleared.Put("x", Tag(1));
    cleared.Clear(c.length, c.loadFactor);
    EXPECT_EQ(cleared.GetTableLength(), c.buckets);
    EXPECT_EQ(cleared.GetLength(), 0);
    EXPECT_EQ(cleared.Find("x"), 0);
  }
  EXPECT_EQ(Map().GetTableLength(), 16);
  EXPECT_EQ(Map().GetMinimumTableLength(13), 18);
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, IteratesInInsertionOrderAcrossRehashes) {
  Map map;
  const std::vector<std::string> keys = ScrambledKeys(60);
  std::vector<int> tableLengths;
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
    ASSERT_EQ(map.Put(keys[i].c_str(), Tag(i)), S_OK);
    // Records a length only when it changes, which leaves the sequence of growths. At 0.75, tables
    // of 16, 32 and 64 buckets have room for 12, 24 and 48 entries, so 60 entries need 128.
    if (tableLengths.empty() || tableLengths.back() != map.GetTableLength())
      tableLengths.push_back(map.GetTableLength());
  }
  EXPECT_EQ(tableLengths, (std::vector<int>{16, 32, 64, 128}));
  EXPECT_EQ(map.GetLength(), 60);
  EXPECT_EQ(KeysInIterationOrder(map), keys);
  EXPECT_EQ(map.GetLinkedMap("anything").GetCount(), 60) << "every entry lives in the first bucket";
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
    SCOPED_TRACE(keys[i]);
    void* v = nullptr;
    ASSERT_EQ(map.Get(keys[i].c_str(), v), S_OK);
    EXPECT_EQ(v, Tag(i));
  }
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, PutOverEqualKeyReplacesInPlace) {
  Map map;
  EXPECT_EQ(map.Put("b", Tag(1)), S_OK);
  EXPECT_EQ(map.Put("a", Tag(2)), S_OK);
  EXPECT_EQ(map.Put("b", Tag(3)), S_FALSE);
  EXPECT_EQ(map.GetLength(), 2);
  void* v = nullptr;
  ASSERT_EQ(map.Get("b", v), S_OK);
  EXPECT_EQ(v, Tag(3));
  // Replacing the value of b keeps its place in front of a; the S_FALSE above is how Put tells a
  // replacement from a new entry.
  EXPECT_EQ(KeysInIterationOrder(map), (std::vector<std::string>{"b", "a"}));
  // Equality is exact: a key differing in case or length is another key.
  EXPECT_EQ(map.Put("B", Tag(4)), S_OK);
  EXPECT_EQ(map.Put("b ", Tag(5)), S_OK);
  EXPECT_EQ(map.GetLength(), 4);
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, AbsentKeyLeavesOutputUntouched) {
  Map map;
  map.Put("present", Tag(1));
  void* v = Tag(99);
  EXPECT_EQ(map.Get("absent", v), E_FAIL);
  EXPECT_EQ(v, Tag(99));
  EXPECT_EQ(map.GetAsPtr("absent"), nullptr);
  EXPECT_EQ(map.Find("absent"), 0);
  EXPECT_EQ(map.Find("present"), 1);
  // The pointer leads into the map's own entry: writing through it changes what the next Get
  // returns.
  ASSERT_NE(map.GetAsPtr("present"), nullptr);
  *map.GetAsPtr("present") = Tag(2);
  ASSERT_EQ(map.Get("present", v), S_OK);
  EXPECT_EQ(v, Tag(2));
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, RemoveKeepsCountAndOrder) {
  Map map;
  for (const char* k : {"a", "b", "c", "d"}) map.Put(k, Tag(k[0]));
  EXPECT_EQ(map.Remove("b"), S_OK);
  EXPECT_EQ(map.Remove("b"), S_FALSE);
  EXPECT_EQ(map.Remove("zz"), S_FALSE);
  EXPECT_EQ(map.GetLength(), 3);
  EXPECT_EQ(map.Find("b"), 0);
  map.Put("b", Tag(7));
  EXPECT_EQ(KeysInIterationOrder(map), (std::vector<std::string>{"a", "c", "d", "b"}));
  for (const char* k : {"a", "c", "d", "b"}) map.Remove(k);
  EXPECT_EQ(map.GetLength(), 0);
  EXPECT_EQ(map.IsEmpty(), 1);
  EXPECT_EQ(map.cBegin().IsEnd(), 1);
}

// Values from ::operator new: freed by the Delete family (the sanitizer build reports any leak).
void* Allocated(int bytes) {
  return ::operator new(static_cast<std::size_t>(bytes));
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, DeleteFamilyFreesValues) {
  Map map;
  map.Put("one", Allocated(8));
  map.Put("two", Allocated(16));
  map.Put("three", Allocated(32));
  // Deleting a null pointer does nothing, so a null value may sit among the allocated ones when
  // DeleteAll runs.
  map.Put("null", nullptr);
  EXPECT_EQ(map.Delete("two"), S_OK);
  EXPECT_EQ(map.Delete("two"), S_FALSE);
  EXPECT_EQ(map.GetLength(), 3);
  EXPECT_EQ(map.Find("two"), 0);
  map.DeleteAll();
  EXPECT_EQ(map.GetLength(), 0);
  EXPECT_EQ(map.cBegin().IsEnd(), 1);
  EXPECT_EQ(map.GetTableLength(), 16) << "the buckets stay";
  map.Put("again", Allocated(4));
  EXPECT_EQ(map.GetLength(), 1);
  map.DeleteAll();

  // DeleteAllAndThis also destroys the map, so the map has to come from new and must not be used
  // afterwards.
  auto* heap = new Map(4, 0.5f);
  for (int i = 0; i < 20; ++i) heap->Put(std::to_string(i), Allocated(i + 1));
  heap->DeleteAllAndThis();
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, CopiesAreIndependentAndKeepLayout) {
  // ceil(4 / 0.5) = 8 buckets, too few for 10 entries at that load factor, so the table grows
  // during the loop. The copy is therefore compared with the original's length and not with a
  // fixed number.
  Map original(4, 0.5f);
  for (int i = 0; i < 10; ++i) original.Put(std::to_string(i), Tag(i));
  Map copy(original);
  EXPECT_EQ(copy.GetTableLength(), original.GetTableLength());
  EXPECT_FLOAT_EQ(copy.GetInverseLoadFactor(), 2.0f);
  EXPECT_EQ(copy.GetLength(), 10);
  EXPECT_EQ(KeysInIterationOrder(copy), KeysInIterationOrder(original));
  copy.Put("0", Tag(50));
  copy.Remove("1");
  void* v = nullptr;
  ASSERT_EQ(original.Get("0", v), S_OK);
  EXPECT_EQ(v, Tag(0));
  EXPECT_EQ(original.Find("1"), 1);
  EXPECT_EQ(original.GetLength(), 10);

  Map assigned;
  assigned.Put("old", Tag(1));
  assigned = original;
  EXPECT_EQ(assigned.Find("old"), 0);
  EXPECT_EQ(assigned.GetTableLength(), original.GetTableLength());
  EXPECT_EQ(KeysInIterationOrder(assigned), KeysInIterationOrder(original));
  // The alias makes this a self-assignment; clearing the target before reading the source would
  // lose all 10 entries.
  Map& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.GetLength(), 10);
  EXPECT_EQ(KeysInIterationOrder(assigned), KeysInIterationOrder(original));
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, CopyIntoAnotherLengthFillsWithoutRehash) {
  Map original;
  const std::vector<std::string> keys = ScrambledKeys(30);
  for (int i = 0; i < 30; ++i) original.Put(keys[i].c_str(), Tag(i));
  Map resized(original, 3);
  EXPECT_EQ(resized.GetTableLength(), 4) << "ceil(3 / 0.75), although it holds 30 entries";
  EXPECT_EQ(resized.GetLength(), 30);
  EXPECT_EQ(KeysInIterationOrder(resized), keys);
  Map relaxed(original, 100, 0.5f);
  EXPECT_EQ(relaxed.GetTableLength(), 200);
  EXPECT_FLOAT_EQ(relaxed.GetInverseLoadFactor(), 2.0f);
  EXPECT_EQ(relaxed.GetLength(), 30);

  Map filled(50, 1.0f);
  filled.Fill(original);
  EXPECT_EQ(filled.GetTableLength(), 50);
  EXPECT_EQ(filled.GetLength(), 30);
  EXPECT_EQ(KeysInIterationOrder(filled), keys);
  filled.Fill(filled);  // filling from itself changes nothing
  EXPECT_EQ(filled.GetLength(), 30);
  EXPECT_EQ(KeysInIterationOrder(filled), keys);
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, PutMapMergesInOtherOrder) {
  Map target;
  target.Put("a", Tag(1));
  target.Put("b", Tag(2));
  Map source;
  source.Put("c", Tag(3));
  source.Put("a", Tag(4));
  source.Put("d", Tag(5));
  // Entries arrive in source order c, a, d: a already exists and takes the new value in its old
  // place, while c and d are appended.
  target.Put(source);
  EXPECT_EQ(target.GetLength(), 4);
  EXPECT_EQ(KeysInIterationOrder(target), (std::vector<std::string>{"a", "b", "c", "d"}));
  void* v = nullptr;
  ASSERT_EQ(target.Get("a", v), S_OK);
  EXPECT_EQ(v, Tag(4));
  target.Put(target);
  EXPECT_EQ(target.GetLength(), 4);
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, ReHashKeepsEntriesAndOrder) {
  Map map;
  const std::vector<std::string> keys = ScrambledKeys(9);
  for (int i = 0; i < 9; ++i) map.Put(keys[i].c_str(), Tag(i));
  map.ReHash(100, 0.5f);
  EXPECT_EQ(map.GetTableLength(), 200);
  EXPECT_FLOAT_EQ(map.GetInverseLoadFactor(), 2.0f);
  EXPECT_EQ(map.GetLength(), 9);
  EXPECT_EQ(KeysInIterationOrder(map), keys);
  // Both arguments are out of range, so the defaults return: 16 buckets, which have room for the 9
  // entries.
  map.ReHash(0, 0.0f);
  EXPECT_EQ(map.GetTableLength(), 16);
  EXPECT_EQ(map.GetLength(), 9);
}

TEST(KorUnicodeStringToVoidPtrHashMapTest, IteratorOperations) {
  Map map;
  map.Put("a", Tag(1));
  map.Put("b", Tag(2));
  map.Put("c", Tag(3));

  // The GoToNext calls answer from the current entry and then step: the key of a, the value of b.
  // That leaves the iterator on c, which Get reads without moving.
  auto it = map.Begin();
  EXPECT_EQ(it.IsEnd(), 0);
  EXPECT_EQ(it.GetKeyGoToNext(), KorUnicodeString("a"));
  EXPECT_EQ(it.GetValGoToNext(), Tag(2));
  Map::Entry entry{"unchanged", Tag(0)};
  EXPECT_EQ(it.Get(entry), S_OK);
  EXPECT_EQ(entry.key, KorUnicodeString("c"));
  EXPECT_EQ(entry.val, Tag(3));
  it.SetVal(Tag(30));
  // Next answers E_FAIL when its step lands past the last entry, although it has moved: the
  // iterator is now at the end and no longer on c.
  EXPECT_EQ(it.Next(), E_FAIL) << "past the last entry";
  EXPECT_EQ(it.IsEnd(), 1);
  EXPECT_EQ(it.Next(), E_FAIL);
  EXPECT_EQ(it.GetKeyAsPtr(), nullptr);
  EXPECT_EQ(it.GetValAsPtr(), nullptr);
  entry = Map::Entry{"unchanged", Tag(0)};
  EXPECT_EQ(it.Get(entry), E_FAIL);
  EXPECT_EQ(entry.key, KorUnicodeString("unchanged"));
  EXPECT_EQ(it.GetGoToNext(entry), E_FAIL);
  void* v = nullptr;
  ASSERT_EQ(map.Get("c", v), S_OK);
  EXPECT_EQ(v, Tag(30));

  auto cit = map.cBegin();
  EXPECT_EQ(cit.Next(), S_OK);
  ASSERT_NE(cit.GetKeyAsPtr(), nullptr);
  EXPECT_EQ(*cit.GetKeyAsPtr(), KorUnicodeString("b"));
  EXPECT_EQ(cit.GetGoToNext(entry), S_OK);
  EXPECT_EQ(entry.key, KorUnicodeString("b"));
  EXPECT_EQ(*cit.GetValAsPtr(), Tag(30));
  EXPECT_EQ(Map::const_iterator().IsEnd(), 1);
}

TEST(KorUnicodeStringToVoidPtrHashMapDeathTest, IteratorAtEndHasNoEntry) {
  Map map;
  auto it = map.cBegin();
  // At the end GetKeyAsPtr answers null, but GetKey has no such answer and stops the process.
  // EXPECT_DEATH runs the call in a child process and matches the text against its error output.
  EXPECT_DEATH(it.GetKey(), "hash map iterator on an entry");
}

TEST(KorUnicodeStringToVoidPtrHashMapDeathTest, TableLengthBeyondRangeIsAContractViolation) {
  // The largest int divided by 0.1 is about ten times what an int can hold, so there is no valid
  // bucket count and construction stops.
  EXPECT_DEATH(Map(std::numeric_limits<int>::max(), 0.1f), "hash map table length within range");
}

}  // namespace
