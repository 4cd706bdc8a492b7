/*
 * Checks a reference-counted record that holds the size of one URL, and a table of such records.
 * The table finds a record by its full URL or by its zero-based insertion position. A successful
 * put hands the caller's reference to the table, while adding one table to another shares the
 * records with a further reference each. Unknown URLs give S_FALSE, bad positions and null records
 * E_INVALIDARG, and a second record of a URL E_FAIL. Failed lookups leave the caller's output
 * values alone.
 */
#include "OrbUtils/KorOrbStreamSizes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KorArk/KorArkSR.h"

namespace {

KorOrbUrl Url(const char* text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// Adopt takes over the reference that the new record starts with, so the count is 1 when the
// pointer is returned.
KorArkSR<KorOrbStreamSize> Size(const char* url, std::int64_t bytes, unsigned char attribute = 0) {
  return KorArkSR<KorOrbStreamSize>::Adopt(new KorOrbStreamSize(bytes, Url(url), attribute));
}

TEST(KorOrbStreamSizeTest, SizesReadBackInBothUnits) {
  // This constructor takes kilobytes: 3 * 1024 = 3072 bytes. The attribute is left out and reads
  // back as 0, replacing the 9 set below.
  KorOrbStreamSize fromKilobytes(Url("file://h/a"), 3);
  std::int64_t bytes = -1;
  unsigned char attribute = 9;
  fromKilobytes.GetSizeByte(bytes, &attribute);
  EXPECT_EQ(bytes, 3072);
  EXPECT_EQ(attribute, 0);

  struct Case {
    std::int64_t bytes;
    unsigned int kilobytes;
  };
  // Kilobytes are rounded up: 1 byte gives 1, 1024 bytes still 1, 1025 bytes give 2, and 0 stays
  // 0.
  for (const Case& c : {Case{1, 1}, Case{1024, 1}, Case{1025, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.bytes);
    KorOrbStreamSize record(c.bytes, Url("file://h/a"), 5);
    unsigned int kilobytes = 99;
    record.GetSize(kilobytes);
    EXPECT_EQ(kilobytes, c.kilobytes);
    // The attribute pointer is optional; null asks for the size alone.
    record.GetSizeByte(bytes, nullptr);
    EXPECT_EQ(bytes, c.bytes);
    record.GetSizeByte(bytes, &attribute);
    EXPECT_EQ(attribute, 5);
  }
}

TEST(KorOrbStreamSizeTest, CopiesCarryEveryFieldAndACountOfTheirOwn) {
  KorOrbStreamSize source(1500, Url("pel://s/id?x=1"), 4);
  // Raises the source's count to 2, so that a copy which took over the count would not show 1.
  source.AddRef();
  KorOrbStreamSize copy(source);
  EXPECT_EQ(copy.RefCount(), 1u);
  KorOrbStreamSize assigned(0, Url("file://other/b"), 0);
  assigned = source;
  for (const KorOrbStreamSize* record : {&copy, &assigned}) {
    std::int64_t bytes = 0;
    unsigned char attribute = 0;
    KorOrbUrl url;
    record->GetSizeByte(bytes, &attribute);
    record->GetUrl(url);
    EXPECT_EQ(bytes, 1500);
    EXPECT_EQ(attribute, 4);
    EXPECT_TRUE(url == Url("pel://s/id?x=1"));
    // The hash is that of the URL alone, which agrees with Compare: records with equal URLs must
    // hash alike whatever their sizes are.
    EXPECT_EQ(KorOrbStreamSize::Hash(const_cast<KorOrbStreamSize*>(record)), Url("pel://s/id?x=1").Hash());
    EXPECT_EQ(KorOrbStreamSize::Compare(const_cast<KorOrbStreamSize*>(record), &source), 1);
  }
  // Balances the AddRef made before copying.
  source.Release();
}

// Compare answers 1 for equal and 0 for different, unlike strcmp, where 0 means equal. Size and
// attribute are ignored, but the search part of the URL counts. A null on either side, or on both,
// is never equal.
TEST(KorOrbStreamSizeTest, CompareIsEqualityOfUrls) {
  KorOrbStreamSize a(10, Url("file://h/dir/f"), 0);
  KorOrbStreamSize sameUrlOtherSize(20, Url("file://h/dir/f"), 3);
  KorOrbStreamSize otherSearch(10, Url("file://h/dir/f?v=2"), 0);
  KorOrbStreamSize otherProtocol(10, Url("pel://h/dir/f"), 0);
  struct Case {
    const char* name;
    KorOrbStreamSize* left;
    KorOrbStreamSize* right;
    int expected;
  };
  const Case cases[] = {
      {"same URL, other size", &a, &sameUrlOtherSize, 1},
      {"itself", &a, &a, 1},
      {"other search part", &a, &otherSearch, 0},
      {"other protocol", &a, &otherProtocol, 0},
      {"null left", nullptr, &a, 0},
      {"null right", &a, nullptr, 0},
      {"both null", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KorOrbStreamSize::Compare(c.left, c.right), c.expected);
  }
  EXPECT_EQ(KorOrbStreamSize::Hash(nullptr), 0u);
}

class KorOrbStreamSizesTest : public ::testing::Test {
 protected:
  // Puts a new record and keeps a reference of the test's own to watch its count.
  KorArkSR<KorOrbStreamSize> Put(KorOrbStreamSizes& table, const char* url, std::int64_t bytes,
                                 unsigned char attribute = 0) {
    KorArkSR<KorOrbStreamSize> watched = Size(url, bytes, attribute);
    // Without this second reference the table and the test would share one, and both would release
    // it.
    watched->AddRef();  // the reference handed to the table
    EXPECT_EQ(table.PutStreamSize(watched.get()), S_OK);
    return watched;
  }
};

TEST_F(KorOrbStreamSizesTest, PutTakesOverTheReferenceAndRefusesASecondRecordOfAUrl) {
  // Declared outside the block so that its count can still be read once the table is destroyed.
  KorArkSR<KorOrbStreamSize> first;
  {
    KorOrbStreamSizes table;
    first = Put(table, "file://h/a", 100);
    EXPECT_EQ(first->RefCount(), 2u);

    // No extra reference is added here, because a refused put must leave ownership with the
    // caller.
    KorArkSR<KorOrbStreamSize> duplicate = Size("file://h/a", 999);
    EXPECT_EQ(table.PutStreamSize(duplicate.get()), E_FAIL);
    EXPECT_EQ(duplicate->RefCount(), 1u);  // still the caller's alone
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.PutStreamSize(nullptr), E_INVALIDARG);

    std::int64_t bytes = 0;
    // The first record stays in place: 100 bytes, not the 999 of the refused one.
    EXPECT_EQ(table.GetStreamSizeByte(Url("file://h/a"), bytes, nullptr), S_OK);
    EXPECT_EQ(bytes, 100);
  }
  EXPECT_EQ(first->RefCount(), 1u);  // the table released its reference
}

TEST_F(KorOrbStreamSizesTest, UrlsDifferingInTheSearchPartAreDifferentKeys) {
  KorOrbStreamSizes table;
  Put(table, "file://h/a", 1, 1);
  Put(table, "file://h/a?rev=2", 2048, 2);
  ASSERT_EQ(table.Size(), 2u);

  struct Case {
    const char* url;
    HRESULT result;
    std::int64_t bytes;
    unsigned char attribute;
    unsigned int kilobytes;
  };
  // The S_FALSE rows expect the values preset in the loop (-7, 77 and 777), so a lookup that wrote
  // to its outputs before failing would be caught.
  const Case cases[] = {
      {"file://h/a", S_OK, 1, 1, 1},
      {"file://h/a?rev=2", S_OK, 2048, 2, 2},
      {"file://h/a?rev=3", S_FALSE, -7, 77, 777},
      {"file://h/b", S_FALSE, -7, 77, 777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::int64_t bytes = -7;
    unsigned char attribute = 77;
    unsigned int kilobytes = 777;
    EXPECT_EQ(table.GetStreamSizeByte(Url(c.url), bytes, &attribute), c.result);
    EXPECT_EQ(table.GetStreamSize(Url(c.url), kilobytes), c.result);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(attribute, c.attribute);
    EXPECT_EQ(kilobytes, c.kilobytes);
  }
}

TEST_F(KorOrbStreamSizesTest, PositionsFollowInsertionOrder) {
  KorOrbStreamSizes table;
  // Put in the order b, a, so sorting by URL would swap the positions. The sizes also differ after
  // rounding up: 1025 bytes are 2 KB, 10 bytes are 1 KB.
  KorArkSR<KorOrbStreamSize> b = Put(table, "file://h/b", 1025);
  KorArkSR<KorOrbStreamSize> a = Put(table, "file://h/a", 10);

  KorOrbUrl url;
  unsigned int kilobytes = 0;
  ASSERT_EQ(table.GetStreamSize(0u, url, kilobytes), S_OK);
  EXPECT_TRUE(url == Url("file://h/b"));
  EXPECT_EQ(kilobytes, 2u);
  ASSERT_EQ(table.GetStreamSize(1u, url, kilobytes), S_OK);
  EXPECT_TRUE(url == Url("file://h/a"));
  EXPECT_EQ(kilobytes, 1u);

  kilobytes = 55;
  // Position 2 is the first one past the end of two records; the largest unsigned value is the
  // other extreme. Neither may change the URL or the size read before.
  EXPECT_EQ(table.GetStreamSize(2u, url, kilobytes), E_INVALIDARG);
  EXPECT_EQ(table.GetStreamSize(0xFFFFFFFFu, url, kilobytes), E_INVALIDARG);
  EXPECT_EQ(kilobytes, 55u);
  EXPECT_TRUE(url == Url("file://h/a"));

  // operator[] answers a pointer with a reference added for the caller, who has to release it.
  KorOrbStreamSize* held = table[0];
  ASSERT_EQ(held, b.get());
  EXPECT_EQ(b->RefCount(), 3u);  // test, table, caller of operator[]
  held->Release();
  // A position past the end gives null, which leaves nothing to release.
  EXPECT_EQ(table[2], nullptr);
}

TEST_F(KorOrbStreamSizesTest, AddStreamSizesSharesRecordsAndStopsAtTheFirstRefusal) {
  KorOrbStreamSizes other;
  KorArkSR<KorOrbStreamSize> x = Put(other, "file://h/x", 1);
  KorArkSR<KorOrbStreamSize> y = Put(other, "file://h/y", 2);
  KorArkSR<KorOrbStreamSize> z = Put(other, "file://h/z", 3);

  KorOrbStreamSizes table;
  // This record collides with the second one of the other table. The add therefore inserts x, is
  // refused at y and does not go on to z. What was inserted before the refusal stays, which makes
  // two records: y and x.
  KorArkSR<KorOrbStreamSize> ownY = Put(table, "file://h/y", 200);
  EXPECT_EQ(table.AddStreamSizes(other), E_FAIL);
  EXPECT_EQ(table.Size(), 2u);
  EXPECT_EQ(x->RefCount(), 3u);  // test, other, table
  EXPECT_EQ(y->RefCount(), 2u);  // refused: no reference kept
  EXPECT_EQ(z->RefCount(), 2u);  // after the refusal: not inserted
  std::int64_t bytes = 0;
  EXPECT_EQ(table.GetStreamSizeByte(Url("file://h/y"), bytes, nullptr), S_OK);
  // The table keeps its own record of y with 200 bytes; the other table's 2 bytes do not replace
  // it.
  EXPECT_EQ(bytes, 200);
  EXPECT_EQ(table.GetStreamSizeByte(Url("file://h/z"), bytes, nullptr), S_FALSE);

  KorOrbStreamSizes fresh;
  // With no URL in common all three records are shared, not copied, which the count of z shows.
  EXPECT_EQ(fresh.AddStreamSizes(other), S_OK);
  EXPECT_EQ(fresh.Size(), 3u);
  EXPECT_EQ(z->RefCount(), 3u);
  KorOrbStreamSizes empty;
  EXPECT_EQ(fresh.AddStreamSizes(empty), S_OK);
  EXPECT_EQ(fresh.Size(), 3u);

  // Clearing gives back one reference per record. x is still held by the table that accepted it
  // before the refusal, while z never got into that table and drops to 2.
  fresh.Clear();
  EXPECT_EQ(fresh.Size(), 0u);
  EXPECT_EQ(x->RefCount(), 3u);  // test, other, table
  EXPECT_EQ(z->RefCount(), 2u);
  EXPECT_EQ(fresh.GetStreamSizeByte(Url("file://h/x"), bytes, nullptr), S_FALSE);
}

TEST_F(KorOrbStreamSizesTest, ManyRecordsStayReachable) {
  KorOrbStreamSizes table;
  std::vector<std::string> urls;
  for (int i = 0; i < 300; ++i) urls.push_back("file://h/dir/f" + std::to_string(i));
  for (int i = 0; i < 300; ++i) {
    // The new record's single reference goes to the table, so the test does not release it. The
    // size equals the index, which lets the lookup below prove that each URL finds its own record.
    KorOrbStreamSize* record = new KorOrbStreamSize(i, Url(urls[i].c_str()), 0);
    ASSERT_EQ(table.PutStreamSize(record), S_OK);
  }
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(urls[i]);
    std::int64_t bytes = -1;
    ASSERT_EQ(table.GetStreamSizeByte(Url(urls[i].c_str()), bytes, nullptr), S_OK);
    EXPECT_EQ(bytes, i);
  }
}

}  // namespace
