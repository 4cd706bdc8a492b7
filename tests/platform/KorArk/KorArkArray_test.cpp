/*
 * Checks how an array template stores, searches, compares and hashes its elements, and how the
 * manager template behind it builds, copies and destroys them. Some tests go through the array;
 * others call the manager directly on overlapping ranges or raw storage. The two Tag
 * specialisations come before the first array of Tag, because a template member has to be
 * specialised before a use that would instantiate it. Array searches and comparisons are then
 * expected to follow those specialisations rather than the element's own operators.
 */
#include "platform/KorArk/KorArkArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element whose manager is customised: equal when the names match ignoring ASCII case.
struct Tag {
  std::string name;
};

}  // namespace

// Hashes the lower-cased name, the same folding that Compare uses, so that tags which compare
// equal also hash equal: "Alpha" and "ALPHA" both hash as "alpha". Changing the folding in one of
// the two functions alone would break that rule.
template <>
unsigned int KorArkDefaultCollecManager<Tag>::Hash(const Tag& v) {
  return static_cast<unsigned int>(KorUnicodeString(v.name).ToLowerAscii().ComputeHashKey());
}
template <>
int KorArkDefaultCollecManager<Tag>::Compare(const Tag& a, const Tag& b) {
  int c = KorUnicodeString(a.name).ToLowerAscii().SortCompare(KorUnicodeString(b.name).ToLowerAscii());
  // Reduces the result to -1, 0 or 1, so callers depend on the sign and not on the size of what
  // SortCompare returns.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

std::vector<int> Items(const KorArkArray<int>& a) {
  return std::vector<int>(a.begin(), a.end());
}

TEST(KorArkArrayTest, AppendInsertRemoveKeepOrderFromIndexZero) {
  KorArkArray<int> a;
  EXPECT_EQ(a.Append(10), 0);
  EXPECT_EQ(a.Append(30), 1);
  // From 10, 30 the insert at 1 gives 10, 20, 30 and the insert at 0 moves everything up by one. A
  // position equal to the size is legal and acts as an append.
  a.Insert(1, 20);
  a.Insert(0, 5);
  a.Insert(a.Size(), 40);
  EXPECT_EQ(Items(a), (std::vector<int>{5, 10, 20, 30, 40}));
  a.RemoveAt(0);
  // Index 0 has already gone, so the array is 10, 20, 30, 40 here and removing two elements from
  // index 1 takes 20 and 30.
  a.RemoveAt(1, 2);
  EXPECT_EQ(Items(a), (std::vector<int>{10, 40}));
  a[1] = 41;
  EXPECT_EQ(a[1], 41);
  // Source and destination are the same array, so its storage may grow while it is being read. The
  // two original elements must be copied once each.
  a.Append(a);
  EXPECT_EQ(Items(a), (std::vector<int>{10, 41, 10, 41}));
  a.Clear();
  EXPECT_EQ(a.Size(), 0);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(KorArkArrayTest, LocateFindsTheFirstMatchFromAPosition) {
  KorArkArray<int> a{7, 8, 7, 9};
  EXPECT_EQ(a.Locate(7), 0);
  // The search starts at index 1 and so skips the 7 at index 0, yet the answer is still an index
  // from the start of the array.
  EXPECT_EQ(a.Locate(7, 1), 2);
  EXPECT_EQ(a.Locate(7, 3), -1);
  EXPECT_EQ(a.Locate(9), 3);
  EXPECT_EQ(a.Locate(6), -1);
  EXPECT_EQ(KorArkArray<int>().Locate(1), -1);
}

TEST(KorArkArrayTest, EqualityOrderAndHashGoElementByElement) {
  KorArkArray<int> a{1, 2, 3};
  EXPECT_TRUE(a == (KorArkArray<int>{1, 2, 3}));
  EXPECT_FALSE(a == (KorArkArray<int>{1, 2}));
  EXPECT_FALSE(a == (KorArkArray<int>{1, 2, 4}));
  // The first differing element decides: 2 is below 3 at index 1, so the longer array is the
  // smaller. On the next line all shared elements are equal and the length decides instead.
  EXPECT_LT(a.Compare(KorArkArray<int>{1, 3}), 0);
  EXPECT_GT(a.Compare(KorArkArray<int>{1, 2}), 0);
  EXPECT_EQ(a.Hash(), (KorArkArray<int>{1, 2, 3}).Hash());
  EXPECT_NE(a.Hash(), (KorArkArray<int>{3, 2, 1}).Hash());
}

TEST(KorArkArrayTest, ArraysOfArraysCompareAndLocateWholeArrays) {
  KorArkArray<KorArkArray<int>> outer;
  outer.Append(KorArkArray<int>{1});
  outer.Append(KorArkArray<int>{1, 2});
  EXPECT_EQ(outer.Locate(KorArkArray<int>{1, 2}), 1);
  EXPECT_EQ(outer.Locate(KorArkArray<int>{2}), -1);
  // An array used as an element must hash as it does on its own, which keeps nested hashes
  // consistent with direct ones.
  EXPECT_EQ(KorArkDefaultCollecManager<KorArkArray<int>>::Hash(outer[1]), (KorArkArray<int>{1, 2}).Hash());
}

TEST(KorArkArrayTest, ASpecialisedManagerDecidesEqualityAndHash) {
  KorArkArray<Tag> tags;
  tags.Append(Tag{"Alpha"});
  tags.Append(Tag{"beta"});
  // Tag has no operator== here, so the match can only come from the specialised Compare.
  EXPECT_EQ(tags.Locate(Tag{"ALPHA"}), 0);
  EXPECT_EQ(tags.Locate(Tag{"BETA"}), 1);
  KorArkArray<Tag> other;
  other.Append(Tag{"alpha"});
  other.Append(Tag{"Beta"});
  EXPECT_TRUE(tags == other);
  EXPECT_EQ(tags.Hash(), other.Hash());
}

TEST(KorArkArrayTest, StringElementsUseCodeUnitOrderNotTheEqualityCompare) {
  // KorUnicodeString::Compare answers 2/0; the manager must give an order with 0 for equal strings.
  using M = KorArkDefaultCollecManager<KorUnicodeString>;
  EXPECT_EQ(M::Compare("abc", "abc"), 0);
  EXPECT_EQ(M::Compare("abc", "abd"), -1);
  EXPECT_EQ(M::Compare("b", "abc"), 1);
  EXPECT_EQ(M::Hash("abc"), KorUnicodeString("abc").ComputeHashKey());
  KorArkArray<KorUnicodeString> a;
  a.Append("x");
  a.Append("y");
  EXPECT_EQ(a.Locate("y"), 1);
  EXPECT_EQ(a.Locate("z"), -1);
}

TEST(KorArkCollecManagerTest, AssignCopiesOverlappingRangesInTheSafeDirection) {
  using M = KorArkDefaultCollecManager<std::string>;
  // dst and src are start indexes into the same six-letter vector, and count is the number of
  // elements assigned.
  struct Case {
    const char* name;
    int dst;
    int src;
    int count;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"destination above source", 2, 0, 4, {"a", "b", "a", "b", "c", "d"}},
      {"destination below source", 0, 2, 4, {"c", "d", "e", "f", "e", "f"}},
      {"destination one above", 1, 0, 5, {"a", "a", "b", "c", "d", "e"}},
      {"same range", 1, 1, 3, {"a", "b", "c", "d", "e", "f"}},
      {"disjoint", 4, 0, 2, {"a", "b", "c", "d", "a", "b"}},
      {"nothing", 3, 0, 0, {"a", "b", "c", "d", "e", "f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> v = {"a", "b", "c", "d", "e", "f"};
    // With dst 2, src 0 and count 4, a forward copy would overwrite "c" and "d" before reading
    // them and leave a b a b a b. A destination above its source therefore needs copying from the
    // end, and one below it needs copying from the start.
    M::Assign(v.data() + c.dst, v.data() + c.src, c.count);
    EXPECT_EQ(v, c.expected);
  }
}

// Counts live objects: both constructors add one and the destructor takes one away. Assignment
// leaves the count alone because it creates no object. The initial value of -1 shows that the
// default constructor really ran.
struct Counted {
  static int alive;
  int value = -1;
  Counted() { ++alive; }
  Counted(const Counted& o) : value(o.value) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(KorArkCollecManagerTest, ConstructCopyAndDestroyWorkInRawStorage) {
  using M = KorArkDefaultCollecManager<Counted>;
  // Plain bytes with suitable alignment hold no objects until the manager constructs them, and no
  // destructor runs by itself at the end of the scope. Each construction therefore needs its own
  // Destroy.
  alignas(Counted) unsigned char rawA[sizeof(Counted) * 3];
  alignas(Counted) unsigned char rawB[sizeof(Counted) * 3];
  Counted* a = reinterpret_cast<Counted*>(rawA);
  Counted* b = reinterpret_cast<Counted*>(rawB);
  M::Construct(a, 3);
  EXPECT_EQ(Counted::alive, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a[i].value, -1);
    a[i].value = i * 10;
  }
  // The copies are built in storage that holds no objects yet, so the count rises from 3 to 6.
  // Assigning instead would leave it at 3.
  M::CopyConstruct(b, a, 3);
  EXPECT_EQ(Counted::alive, 6);
  EXPECT_EQ(b[2].value, 20);
  M::Destroy(a, 3);
  M::Destroy(b, 3);
  EXPECT_EQ(Counted::alive, 0);
}

TEST(KorArkArrayDeathTest, IndexOutsideTheArrayIsFatal) {
  KorArkArray<int> a{1};
  // Index 1 equals the size and is the first invalid one. The statement runs in a child process,
  // so the array in this process is unchanged for the checks that follow.
  EXPECT_DEATH(a[1], "KorArkArray index out of range");
  EXPECT_DEATH(a[-1], "KorArkArray index out of range");
  EXPECT_DEATH(a.Insert(3, 0), "KorArkArray insert position out of range");
  EXPECT_DEATH(a.RemoveAt(0, 2), "KorArkArray remove range out of range");
}

}  // namespace
