/*
 * Checks the URL map whose values are raw pointers: its growth, the layout of its buckets, copying
 * into other table lengths and the freeing of values. A key's bucket is its hash modulo the table
 * length, and the table grows when the entries exceed the length times the load factor. Entries
 * with equal hashes stay together in one bucket and keep their order through a rebuild. Most tests
 * store made-up addresses that serve only for comparison; the deletion test stores real memory.
 */
#include "OrbUtils/KorOrbUrlToVoidPtrHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Map = KorOrbUrlToVoidPtrHashMap;

// Distinct non-null values, such as 0x1010 for 1, that must not be dereferenced or passed to the
// Delete family.
void* Tag(int i) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + 16 * i));
}

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text));
}
KorOrbUrl NumberedUrl(int i) {
  return Url("pel://site" + std::to_string(i % 3) + "/dir/obj" + std::to_string(i));
}

std::vector<std::string> UrlsInIterationOrder(const Map& map) {
  std::vector<std::string> urls;
  for (auto it = map.cBegin(); !it.IsEnd(); it.Next())
    urls.push_back(it.GetKey().GetOrbUrl().ToUnicodeString().ConvertToChar());
  return urls;
}

TEST(KorOrbUrlToVoidPtrHashMapTest, ThirteenthKeyRehashesToThirtyTwoBuckets) {
  Map map;
  // Sixteen buckets at a load factor of 0.75 hold 12 entries; the 13th makes the table grow.
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(map.Put(NumberedUrl(i), Tag(i)), S_OK);
    EXPECT_EQ(map.GetTableLength(), 16) << "after key " << i + 1;
  }
  // Taken before the rebuild, so that the comparison below shows whether pointers handed out
  // earlier stay valid across it.
  void** firstValue = map.GetAsPtr(NumberedUrl(0));
  ASSERT_EQ(map.Put(NumberedUrl(12), Tag(12)), S_OK);
  EXPECT_EQ(map.GetTableLength(), 32);
  EXPECT_EQ(map.GetAsPtr(NumberedUrl(0)), firstValue) << "a rebuild moves nodes, not values";
  EXPECT_EQ(map.GetLength(), 13);
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    void* v = nullptr;
    ASSERT_EQ(map.Get(NumberedUrl(i), v), S_OK);
    EXPECT_EQ(v, Tag(i));
    const KorOrbUrlKey key(NumberedUrl(i));
    EXPECT_EQ(map.Hash(key), static_cast<int>(key.HashFunc() % 32u));
    EXPECT_NE(map.GetLinkedMap(key).FindNode(key), nullptr) << "the key lives in its own bucket";
  }
  // Lookups after many rehashes.
  for (int i = 13; i < 500; ++i) map.Put(NumberedUrl(i), Tag(i));
  EXPECT_EQ(map.GetLength(), 500);
  // 500 entries at 0.75 need at least 667 buckets.
  EXPECT_GE(map.GetTableLength() * 0.75, 500);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(map.Find(NumberedUrl(i)), 1) << i;
  EXPECT_EQ(map.Find(NumberedUrl(500)), 0);
}

TEST(KorOrbUrlToVoidPtrHashMapTest, KeysAlikeButForProtocolOrSiteShareABucketAsDistinctEntries) {
  Map map;
  map.Put(Url("pel://s1/a/b"), Tag(1));
  map.Put(Url("file://s1/a/b"), Tag(2));
  map.Put(Url("pel://s2/a/b"), Tag(3));
  EXPECT_EQ(map.GetLength(), 3);
  // All three have the identifier "a/b" and no search part, hence one hash and one bucket; the key
  // comparison keeps them apart.
  EXPECT_EQ(map.GetLinkedMap(Url("pel://s1/a/b")).GetCount(), 3);
  void* v = nullptr;
  ASSERT_EQ(map.Get(Url("file://s1/a/b"), v), S_OK);
  EXPECT_EQ(v, Tag(2));

  const KorOrbUrl marked(KorArkKeyString("pel"), KorArkKeyString("s1"), KorUnicodeString("a/b"),
                         static_cast<unsigned char>(9));
  EXPECT_EQ(map.Put(marked, Tag(4)), S_FALSE) << "the use policy does not make another key";
  EXPECT_EQ(map.GetLength(), 3);
  ASSERT_EQ(map.Get(Url("pel://s1/a/b"), v), S_OK);
  EXPECT_EQ(v, Tag(4));

  // A preset value shows that a failed Get does not write to its output.
  v = Tag(77);
  EXPECT_EQ(map.Get(Url("pel://s3/a/b"), v), E_FAIL);
  EXPECT_EQ(v, Tag(77));
  EXPECT_EQ(map.Remove(Url("file://s1/a/b")), S_OK);
  EXPECT_EQ(map.GetLength(), 2);
  EXPECT_EQ(map.Find(Url("pel://s2/a/b")), 1);
}

TEST(KorOrbUrlToVoidPtrHashMapTest, RehashKeepsRelativeOrderWithinABucket) {
  Map map;
  // Same identifier, no search part: one hash, one bucket, whatever the table length.
  const std::vector<std::string> alike = {"c://z/same", "a://y/same", "b://x/same"};
  for (int i = 0; i < 3; ++i) map.Put(Url(alike[i]), Tag(i));
  for (int i = 0; i < 40; ++i) map.Put(NumberedUrl(i), Tag(100 + i));
  ASSERT_GT(map.GetTableLength(), 16);
  std::vector<std::string> bucket;
  // Numbered keys may land in the same bucket, so only the entries with the identifier "same" are
  // compared.
  for (const auto* n = map.GetLinkedMap(Url(alike[0])).Head(); n; n = n->next)
    if (n->key.GetOrbUrl().GetIdentifier() == KorUnicodeString("same"))
      bucket.push_back(n->key.GetOrbUrl().ToUnicodeString().ConvertToChar());
  EXPECT_EQ(bucket, alike);
}

TEST(KorOrbUrlToVoidPtrHashMapTest, FillIntoAnotherLengthFollowsTheNewLayout) {
  Map original;
  for (int i = 0; i < 30; ++i) original.Put(NumberedUrl(i), Tag(i));
  for (int length : {1, 7, 100}) {
    SCOPED_TRACE(length);
    // The length is a number of entries, not of buckets: at 0.75, a request for 100 gives 134
    // buckets. Thirty entries overfill the tables made for 1 and 7, and Fill must still leave
    // their length as it is.
    Map filled(length, 0.75f);
    filled.Fill(original);
    EXPECT_EQ(filled.GetLength(), 30);
    EXPECT_EQ(filled.GetTableLength(), filled.GetMinimumTableLength(length)) << "no rehash";
    // Iteration walks the new buckets in index order, and within a bucket in the original's order.
    std::vector<std::string> expected;
    // The expected order comes from going through the original's order once per new bucket and
    // picking the keys that belong there.
    for (int b = 0; b < filled.GetTableLength(); ++b)
      for (const std::string& url : UrlsInIterationOrder(original))
        if (filled.Hash(Url(url)) == b) expected.push_back(url);
    EXPECT_EQ(UrlsInIterationOrder(filled), expected);
    for (int i = 0; i < 30; ++i) {
      void* v = nullptr;
      ASSERT_EQ(filled.Get(NumberedUrl(i), v), S_OK);
      EXPECT_EQ(v, Tag(i));
    }
  }
  const Map copy(original, 100);
  EXPECT_EQ(copy.GetTableLength(), 134);
  EXPECT_EQ(copy.GetLength(), 30);
}

TEST(KorOrbUrlToVoidPtrHashMapTest, DeleteFreesPointedMemory) {
  auto* map = new Map;
  // Values are plain blocks from operator new, since the map sees only void pointers and can free
  // memory but not run a destructor.
  for (int i = 0; i < 20; ++i) map->Put(NumberedUrl(i), ::operator new(24));
  EXPECT_EQ(map->Delete(NumberedUrl(3)), S_OK);
  EXPECT_EQ(map->GetLength(), 19);
  // The map must itself come from new, because this call frees the remaining 19 values and then
  // the map; it must not be touched afterwards.
  map->DeleteAllAndThis();  // the sanitizer build reports any block left
}

}  // namespace
