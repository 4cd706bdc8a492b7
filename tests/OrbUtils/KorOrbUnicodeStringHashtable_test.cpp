/*
 * Checks a table whose keys each lead to either a string or a reference-counted object. Both kinds
 * share one set of keys, and a put on a taken key is refused with S_FALSE instead of replacing the
 * value. The table holds one reference per object entry and gives it back on removal, clearing,
 * reassignment and destruction; copies share the objects with references of their own. The fixture
 * keeps one reference to each test object, so the counts in the tests start from 1.
 */
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An object that records its own destruction.
class Probe : public KorBaseUnknown {
 public:
  // The flag belongs to the caller and must outlive the probe, whose destructor writes to it.
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// Gives lower-case hex digits without a prefix, to be compared with the addresses in the dump;
// null becomes "0".
std::string Hex(const void* p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%jx",
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)));
  return buffer;
}

class HashtableTest : public ::testing::Test {
 protected:
  // Gives up the fixture's own references. A table is local to its test and is gone by then, so
  // these are the last ones.
  ~HashtableTest() override {
    object_->Release();
    other_->Release();
  }
  KorBaseUnknown* object_ = new KorBaseUnknown();
  KorBaseUnknown* other_ = new KorBaseUnknown();
};

TEST_F(HashtableTest, StringEntries) {
  KorOrbUnicodeStringHashtable table;
  EXPECT_EQ(table.PutString("k", "first"), S_OK);
  // The second put is refused and the first value stays, as the read below confirms.
  EXPECT_EQ(table.PutString("k", "second"), S_FALSE);
  EXPECT_EQ(table.PutString("K", "upper"), S_OK);  // keys are case-sensitive
  EXPECT_EQ(table.PutString("", "empty key"), S_OK);
  KorUnicodeString value;
  EXPECT_EQ(table.GetString("k", value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "first");
  EXPECT_EQ(table.GetString("K", value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "upper");
  EXPECT_EQ(table.GetString("", value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "empty key");
  // A miss clears the output, which still held "empty key" from the read before.
  EXPECT_EQ(table.GetString("missing", value), S_FALSE);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(table.ContainsKey("k"), 1);
  EXPECT_EQ(table.ContainsKey("missing"), 0);
}

TEST_F(HashtableTest, AKeyHoldsEitherAStringOrAnObject) {
  KorOrbUnicodeStringHashtable table;
  ASSERT_EQ(table.PutString("s", "text"), S_OK);
  ASSERT_EQ(table.PutIUnknown("o", object_), S_OK);
  EXPECT_EQ(object_->RefCount(), 2u);

  // A taken key refuses the other kind of value as well as its own, and a refused object gets no
  // reference: other_ stays at 1.
  EXPECT_EQ(table.PutString("o", "text"), S_FALSE);
  EXPECT_EQ(table.PutIUnknown("s", other_), S_FALSE);
  EXPECT_EQ(table.PutIUnknown("o", other_), S_FALSE);
  EXPECT_EQ(other_->RefCount(), 1u);

  KorUnicodeString value("stale");
  EXPECT_EQ(table.GetString("o", value), S_FALSE);
  EXPECT_TRUE(value.IsEmpty());
  // Starts out non-null so that the null written by the failed lookup is visible.
  KorBaseUnknown* found = other_;
  EXPECT_EQ(table.GetIUnknown("s", found), S_FALSE);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(table.GetString("s", value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "text");
  EXPECT_EQ(table.GetIUnknown("o", found), S_OK);
  EXPECT_EQ(found, object_);
  EXPECT_EQ(object_->RefCount(), 3u);  // one for the table, one for this caller
  // GetIUnknown adds a reference for the caller, which has to be given back here.
  found->Release();
}

TEST_F(HashtableTest, NullObjectIsAnEntry) {
  KorOrbUnicodeStringHashtable table;
  // A null object occupies its key. S_OK with a null result therefore means a stored null, while a
  // missing key gives S_FALSE.
  EXPECT_EQ(table.PutIUnknown("n", nullptr), S_OK);
  EXPECT_EQ(table.ContainsKey("n"), 1);
  EXPECT_EQ(table.PutString("n", "x"), S_FALSE);
  KorBaseUnknown* found = object_;
  EXPECT_EQ(table.GetIUnknown("n", found), S_OK);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(table.RemoveKey("n"), S_OK);
  EXPECT_EQ(table.ContainsKey("n"), 0);
}

TEST_F(HashtableTest, RemoveKeyReleasesTheObject) {
  KorOrbUnicodeStringHashtable table;
  ASSERT_EQ(table.PutIUnknown("o", object_), S_OK);
  ASSERT_EQ(table.PutString("s", "v"), S_OK);
  EXPECT_EQ(table.RemoveKey("o"), S_OK);
  EXPECT_EQ(object_->RefCount(), 1u);
  EXPECT_EQ(table.ContainsKey("o"), 0);
  // The key is already gone, so the second removal reports S_FALSE and must not release the object
  // again.
  EXPECT_EQ(table.RemoveKey("o"), S_FALSE);
  EXPECT_EQ(table.RemoveKey("s"), S_OK);
  EXPECT_EQ(table.ContainsKey("s"), 0);
  EXPECT_EQ(table.RemoveKey("never"), S_FALSE);
  // A removed key can be used again, with either kind of value.
  EXPECT_EQ(table.PutString("o", "now a string"), S_OK);
  EXPECT_EQ(table.PutIUnknown("s", object_), S_OK);
  EXPECT_EQ(object_->RefCount(), 2u);
}

TEST_F(HashtableTest, CopiesShareObjectsWithOneReferenceEach) {
  // Made with new so that each table can be destroyed at a chosen point and the count checked in
  // between.
  auto* table = new KorOrbUnicodeStringHashtable();
  ASSERT_EQ(table->PutIUnknown("o", object_), S_OK);
  ASSERT_EQ(table->PutString("s", "v"), S_OK);
  auto* copy = new KorOrbUnicodeStringHashtable(*table);
  // Three references: the fixture, the table and its copy. The assignment below adds a fourth.
  EXPECT_EQ(object_->RefCount(), 3u);

  KorOrbUnicodeStringHashtable assigned;
  ASSERT_EQ(assigned.PutIUnknown("old", other_), S_OK);
  ASSERT_EQ(assigned.PutString("oldString", "x"), S_OK);
  assigned = *copy;
  EXPECT_EQ(object_->RefCount(), 4u);
  EXPECT_EQ(other_->RefCount(), 1u);  // the replaced entry was released
  EXPECT_EQ(assigned.ContainsKey("oldString"), 0);
  KorUnicodeString value;
  EXPECT_EQ(assigned.GetString("s", value), S_OK);
  EXPECT_EQ(value.ConvertToChar(), "v");

  const KorOrbUnicodeStringHashtable& self = assigned;
  // Releasing the old entries before reading the source would lose them here, because both are the
  // same table.
  assigned = self;  // self-assignment keeps the entries and the count
  EXPECT_EQ(object_->RefCount(), 4u);
  EXPECT_EQ(assigned.ContainsKey("o"), 1);

  delete table;
  EXPECT_EQ(object_->RefCount(), 3u);
  delete copy;
  EXPECT_EQ(object_->RefCount(), 2u);
  // The other two tables are deleted by now, so clearing the last one leaves the fixture's
  // reference alone.
  assigned.Clear();
  EXPECT_EQ(object_->RefCount(), 1u);
  EXPECT_EQ(assigned.ContainsKey("s"), 0);
}

TEST(HashtableLifetimeTest, TheTableKeepsItsObjectsAliveUntilDestroyed) {
  bool destroyed = false;
  {
    KorOrbUnicodeStringHashtable table;
    auto* probe = new Probe(&destroyed);
    ASSERT_EQ(table.PutIUnknown("p", probe), S_OK);
    probe->Release();  // the table's reference is now the only one
    EXPECT_FALSE(destroyed);
    // The copy holds a reference of its own, so clearing the first table does not destroy the
    // probe. That happens when the copy goes out of scope at the end of the block.
    KorOrbUnicodeStringHashtable copy(table);
    table.Clear();
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST_F(HashtableTest, KeysListsObjectKeysBeforeStringKeys) {
  KorOrbUnicodeStringHashtable table;
  ASSERT_EQ(table.PutString("c", "1"), S_OK);
  ASSERT_EQ(table.PutIUnknown("a", object_), S_OK);
  ASSERT_EQ(table.PutString("d", "2"), S_OK);
  ASSERT_EQ(table.PutIUnknown("b", other_), S_OK);
  KorListValKorUnicodeString keys;
  keys.Append("stale");
  // The list is replaced, not extended: "stale" is gone and four keys remain.
  table.Keys(keys);
  ASSERT_EQ(keys.Size(), 4);
  // Positions 1 and 2 hold the object keys, 3 and 4 the string keys. Each pair is sorted first
  // because the order within a kind is not relied upon.
  std::vector<std::string> objectKeys{keys[1].ConvertToChar(), keys[2].ConvertToChar()};
  std::vector<std::string> stringKeys{keys[3].ConvertToChar(), keys[4].ConvertToChar()};
  std::sort(objectKeys.begin(), objectKeys.end());
  std::sort(stringKeys.begin(), stringKeys.end());
  EXPECT_EQ(objectKeys, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(stringKeys, (std::vector<std::string>{"c", "d"}));

  KorOrbUnicodeStringHashtable empty;
  empty.Keys(keys);
  EXPECT_EQ(keys.Size(), 0);
}

TEST_F(HashtableTest, DumpEntriesWritesObjectsThenStrings) {
  KorOrbUnicodeStringHashtable table(KorUnicodeString("Values"), 4);
  ASSERT_EQ(table.PutString("name", "caf\xC3\xA9"), S_OK);
  ASSERT_EQ(table.PutIUnknown("resource", object_), S_OK);
  ASSERT_EQ(table.PutIUnknown("none", nullptr), S_OK);
  testing::internal::CaptureStdout();
  table.DumpEntries();
  // Flushes the C stream so that buffered lines reach the capture before it is read.
  std::fflush(stdout);
  const std::string output = testing::internal::GetCapturedStdout();

  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // Objects come first, but their order among themselves is left open, hence the sort. The null
  // object is written as 0x0.
  std::vector<std::string> objectLines{lines[0], lines[1]};
  std::sort(objectLines.begin(), objectLines.end());
  EXPECT_EQ(objectLines, (std::vector<std::string>{"Entry: none:0x0", "Entry: resource:0x" + Hex(object_)}));
  EXPECT_EQ(lines[2], "Entry: name:caf\xC3\xA9");
  // getline hides whether the last line was terminated, so the final line end is checked
  // separately.
  EXPECT_EQ(output.back(), '\n');
}

TEST(HashtableSizeTest, SizeIsOnlyAHint) {
  // Negative and zero sizes have to work too, and with sizes up to 1 the 20 entries go far beyond
  // the hint.
  for (int size : {-5, 0, 1, 100}) {
    SCOPED_TRACE(size);
    KorOrbUnicodeStringHashtable table(size);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(table.PutString(KorUnicodeString(std::to_string(i)), "v"), S_OK);
    EXPECT_EQ(table.ContainsKey("19"), 1);
  }
}

}  // namespace
