/*
 * Pins down a list of raw pointers whose positions count from 1, in its untyped form and in its
 * typed form. The fixture cases start from one four-entry list that holds the same address twice,
 * so that first-match search, removal and shifting show up as different positions. Searches and
 * removals by value answer 0 for "not found". Whether entries are destroyed is chosen at the
 * RemoveAll call: the untyped list needs a destroy function for it, the typed one deletes its
 * elements itself.
 */
#include "platform/sysbase0/KorSysRawPtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KorSysRawPtrListTest : public testing::Test {
 protected:
  int a = 1, b = 2, c = 3;
  // a, b, a, c
  KorSysRawPtrList Filled() {
    KorSysRawPtrList list(4);
    list.Append(&a);
    list.Append(&b);
    list.Append(&a);
    list.Append(&c);
    return list;
  }
};

TEST_F(KorSysRawPtrListTest, PositionsCountFromOne) {
  KorSysRawPtrList list = Filled();
  EXPECT_EQ(list.Size(), 4);
  EXPECT_EQ(list[1], &a);
  EXPECT_EQ(list[2], &b);
  EXPECT_EQ(list[4], &c);
  list[2] = &c;
  const KorSysRawPtrList& view = list;
  EXPECT_EQ(view[2], &c);
}

TEST_F(KorSysRawPtrListTest, LocateAnswersPositionsFromAStartAndZeroWhenAbsent) {
  KorSysRawPtrList list = Filled();
  struct Case {
    const void* ptr;
    int from;
    int position;
  };
  int other = 0;
  // The start position is included in the search: from 2 the match at 1 is passed over and 3 is
  // found, while from 4 no &a is left. A start of 0 acts like 1, and a start past the end answers
  // 0 instead of being fatal as indexing is.
  const Case cases[] = {{&a, 1, 1}, {&a, 2, 3}, {&a, 4, 0},     {&c, 1, 4},     {&b, 3, 0},
                        {&a, 0, 1}, {&a, 9, 0}, {&other, 1, 0}, {nullptr, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "from " << k.from << " expecting " << k.position);
    EXPECT_EQ(list.Locate(k.ptr, k.from), k.position);
  }
}

TEST_F(KorSysRawPtrListTest, RemoveValueTakesOutTheFirstOccurrenceOnly) {
  KorSysRawPtrList list = Filled();
  // The result is the position the entry had. The others close up, leaving b, a, c at 1 to 3.
  EXPECT_EQ(list.RemoveValue(&a), 1);
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list[1], &b);
  EXPECT_EQ(list[2], &a);
  int other = 0;
  EXPECT_EQ(list.RemoveValue(&other), 0);
  EXPECT_EQ(list.Size(), 3);
  list.RemovePosition(3);
  EXPECT_EQ(list.Locate(&c), 0);
}

TEST_F(KorSysRawPtrListTest, CopyAppendAndEqualityWorkOnThePointers) {
  KorSysRawPtrList list = Filled();
  KorSysRawPtrList copy = list;
  EXPECT_TRUE(copy == list);
  copy[1] = &c;
  EXPECT_FALSE(copy == list);
  EXPECT_EQ(list[1], &a) << "copies are independent";
  KorSysRawPtrList twice = list;
  // Source and target are the same object, so only the four entries present at the start may be
  // copied: a, b, a, c, a, b, a, c.
  twice.Append(twice);
  EXPECT_EQ(twice.Size(), 8);
  EXPECT_EQ(twice[5], &a);
  EXPECT_EQ(twice[8], &c);
  KorSysRawPtrList empty;
  // Null is an ordinary entry that can be stored and located.
  empty.Append(nullptr);
  EXPECT_EQ(empty.Locate(nullptr), 1);
}

int destroyedCount = 0;
// The list hands over a void*, which must be cast back to its real type before delete. The count
// is a global because a plain function has no state of its own.
void CountingDestroy(void* p) {
  ++destroyedCount;
  delete static_cast<int*>(p);
}

TEST_F(KorSysRawPtrListTest, RemoveAllFreesOnlyWhenAsked) {
  KorSysRawPtrList kept = Filled();
  kept.RemoveAll(KorCollec::DontFreeMemory);
  EXPECT_EQ(kept.Size(), 0);
  EXPECT_EQ(a, 1);

  destroyedCount = 0;
  KorSysRawPtrList owned;
  owned.Append(new int(5));
  owned.Append(nullptr);
  owned.Append(new int(6));
  owned.RemoveAll(KorCollec::FreeMemory, &CountingDestroy);
  EXPECT_EQ(owned.Size(), 0);
  EXPECT_EQ(destroyedCount, 2) << "null pointers are skipped";
}

struct Tracked {
  static int destroyed;
  ~Tracked() { ++destroyed; }
};
int Tracked::destroyed = 0;

TEST(KorSysRawPtrListOfTest, TypedListDeletesItsElementsOnlyWithFreeMemory) {
  Tracked::destroyed = 0;
  Tracked onStack;
  KorSysRawPtrListOf<Tracked> list;
  list.Append(&onStack);
  list.RemoveAll(KorCollec::DontFreeMemory);
  // Read while onStack is still alive, since its own destructor will raise the counter at the end
  // of the test.
  EXPECT_EQ(Tracked::destroyed, 0);

  KorSysRawPtrListOf<Tracked> owned(2);
  Tracked* first = new Tracked;
  owned.Append(first);
  owned.Append(nullptr);
  owned.Append(new Tracked);
  EXPECT_EQ(owned[1], first);
  EXPECT_EQ(owned.Locate(first), 1);
  EXPECT_EQ(owned.Locate(nullptr), 2);
  owned.RemoveAll(KorCollec::FreeMemory);
  EXPECT_EQ(owned.Size(), 0);
  EXPECT_EQ(Tracked::destroyed, 2);
}

TEST(KorSysRawPtrListOfTest, TypedPositionsLocateAndRemove) {
  int x = 0, y = 0;
  KorSysRawPtrListOf<int> list;
  list.Append(&x);
  list.Append(&y);
  list.Append(&x);
  // The list is now x, x, x: y can no longer be found, and removing x takes position 1 and leaves
  // two entries.
  list[2] = &x;
  EXPECT_EQ(list.Locate(&x, 2), 2);
  EXPECT_EQ(list.RemoveValue(&y), 0);
  EXPECT_EQ(list.RemoveValue(&x), 1);
  EXPECT_EQ(list.Size(), 2);
  KorSysRawPtrListOf<int> copy = list;
  copy.Append(copy);
  EXPECT_EQ(copy.Size(), 4);
  EXPECT_FALSE(copy == list);
}

TEST(KorSysRawPtrListDeathTest, PositionsOutsideTheListAreFatal) {
  KorSysRawPtrList list;
  int v = 0;
  // With one entry, position 1 is the only valid one, so both neighbours, 0 and 2, must end the
  // process.
  list.Append(&v);
  EXPECT_DEATH(list[0], "KorSysRawPtrList position out of range");
  EXPECT_DEATH(list[2], "KorSysRawPtrList position out of range");
  EXPECT_DEATH(list.RemoveAll(KorCollec::FreeMemory), "frees without a destroy function");
  KorSysRawPtrListOf<int> typed;
  EXPECT_DEATH(typed[1], "KorSysRawPtrList position out of range");
}

}  // namespace
