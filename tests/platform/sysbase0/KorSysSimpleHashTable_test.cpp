/*
 * Checks a hash table that keeps pointers to the caller's records and gets its hash and compare
 * functions from the caller. A lookup takes a probe record with the wanted key and answers the
 * stored pointer, not the probe. The table also numbers its records from 0 in insertion order, and
 * the cases check that lookup and numbering agree through removal, growth and clearing.
 */
#include "platform/sysbase0/KorSysSimpleHashTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Record {
  std::string key;
  int value;
};

// Hashes the key alone, as CompareRecords compares the key alone. If the value counted too, a
// probe with another value could land in a different bucket and miss its record.
unsigned int HashRecord(void* r) {
  return r == nullptr ? 0 : static_cast<unsigned int>(std::hash<std::string>()(static_cast<Record*>(r)->key));
}
// Answers 1 for equal, the reverse of strcmp, where 0 means equal.
int CompareRecords(void* a, void* b) {
  if (a == nullptr || b == nullptr) return 0;
  return static_cast<Record*>(a)->key == static_cast<Record*>(b)->key ? 1 : 0;
}
// Every record in one chain: lookups must still go by the compare callback.
unsigned int SameHash(void*) {
  return 7;
}

std::vector<std::string> Keys(const KorSysSimpleHashTable& table) {
  std::vector<std::string> keys;
  for (int i = 0; i < table.Size(); ++i) keys.push_back(static_cast<Record*>(table[i])->key);
  return keys;
}

TEST(KorSysSimpleHashTableTest, InsertRefusesAnEqualRecordAndKeepsTheFirst) {
  KorSysSimpleHashTable table(32, &HashRecord, &CompareRecords);
  Record first{"a", 1}, again{"a", 2}, other{"b", 3};
  EXPECT_EQ(table.Insert(&first), S_OK);
  // Same key with a different value still counts as equal, and so does the very same pointer on
  // the next line.
  EXPECT_EQ(table.Insert(&again), E_FAIL);
  EXPECT_EQ(table.Insert(&first), E_FAIL);
  EXPECT_EQ(table.Insert(&other), S_OK);
  EXPECT_EQ(table.Insert(nullptr), E_INVALIDARG);
  EXPECT_EQ(table.Size(), 2);
  Record probe{"a", 0};
  EXPECT_EQ(table.Locate(&probe), &first);
  Record absent{"z", 0};
  EXPECT_EQ(table.Locate(&absent), nullptr);
  EXPECT_EQ(table.Locate(nullptr), nullptr);
}

TEST(KorSysSimpleHashTableTest, PositionsFollowInsertionOrderAndCloseUpOnRemoval) {
  KorSysSimpleHashTable table(4, &HashRecord, &CompareRecords);
  std::vector<Record> records = {{"d", 0}, {"b", 1}, {"e", 2}, {"a", 3}, {"c", 4}};
  for (Record& r : records) ASSERT_EQ(table.Insert(&r), S_OK);
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"d", "b", "e", "a", "c"}));
  // A position outside 0 to Size() - 1 answers null and does not end the process.
  EXPECT_EQ(table[5], nullptr);
  EXPECT_EQ(table[-1], nullptr);

  Record probe{"e", 0};
  // "e" leaves position 2, so "a" and "c" move from 3 and 4 to 2 and 3. The result is the stored
  // record, which lets the caller dispose of it.
  EXPECT_EQ(table.Remove(&probe), &records[2]);
  EXPECT_EQ(table.Remove(&probe), nullptr);
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"d", "b", "a", "c"}));
  Record first{"d", 0};
  EXPECT_EQ(table.Remove(&first), &records[0]);
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"b", "a", "c"}));
  // A removed key can come back, at the end.
  EXPECT_EQ(table.Insert(&records[0]), S_OK);
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"b", "a", "c", "d"}));
  Record c{"c", 0};
  EXPECT_EQ(table.Remove(&c), &records[4]);
  EXPECT_EQ(table.Locate(&first), &records[0]) << "positions renumbered after a removal stay consistent";
  EXPECT_EQ(Keys(table), (std::vector<std::string>{"b", "a", "d"}));
}

TEST(KorSysSimpleHashTableTest, GrowsItsBucketsAndFindsEveryRecordAfterwards) {
  KorSysSimpleHashTable table(1, &HashRecord, &CompareRecords);
  std::vector<Record> records;
  // The vector is filled completely before an address is taken, because push_back may move its
  // elements and leave the table with dangling pointers.
  for (int i = 0; i < 500; ++i) records.push_back({"key" + std::to_string(i), i});
  for (Record& r : records) ASSERT_EQ(table.Insert(&r), S_OK);
  // The table began with one bucket; 250 for 500 records means an average of at most two per
  // bucket. Growth must relink the chains without changing positions, as the loop below checks.
  EXPECT_GE(table.BucketCount(), 250);
  for (int i = 0; i < 500; ++i) {
    Record probe{"key" + std::to_string(i), -1};
    ASSERT_EQ(table.Locate(&probe), &records[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(table[i], &records[static_cast<std::size_t>(i)]) << i;
  }
  Record duplicate{"key123", 0};
  EXPECT_EQ(table.Insert(&duplicate), E_FAIL);
}

TEST(KorSysSimpleHashTableTest, RecordsWithTheSameHashAreToldApartByCompare) {
  KorSysSimpleHashTable table(8, &SameHash, &CompareRecords);
  Record x{"x", 1}, y{"y", 2}, x2{"x", 3};
  EXPECT_EQ(table.Insert(&x), S_OK);
  EXPECT_EQ(table.Insert(&y), S_OK);
  EXPECT_EQ(table.Insert(&x2), E_FAIL);
  Record py{"y", 0};
  EXPECT_EQ(table.Locate(&py), &y);
  // Both records share one chain, so taking "y" out must leave "x" reachable, which the last line
  // confirms with a different record of the same key.
  EXPECT_EQ(table.Remove(&py), &y);
  EXPECT_EQ(table.Locate(&py), nullptr);
  EXPECT_EQ(table.Locate(&x2), &x);
}

TEST(KorSysSimpleHashTableTest, ClearEmptiesWithoutTouchingTheRecords) {
  KorSysSimpleHashTable table(2, &HashRecord, &CompareRecords);
  Record a{"a", 1}, b{"b", 2};
  table.Insert(&a);
  table.Insert(&b);
  table.Clear();
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(table.Locate(&a), nullptr);
  // The record is still intact, and the cleared table numbers from 0 again.
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(table.Insert(&a), S_OK);
  EXPECT_EQ(table[0], &a);
}

}  // namespace
