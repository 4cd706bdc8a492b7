/*
 * Checks a list of strings whose positions run from 1 to Size(). Position 0 is therefore free to
 * mean "not found" in Locate, while using it as an index ends the process.
 */
#include "platform/KorArk/KorListValKorUnicodeString.h"

#include <gtest/gtest.h>

namespace {

TEST(KorListValKorUnicodeStringTest, PositionsCountFromOne) {
  KorListValKorUnicodeString list(4);
  EXPECT_EQ(list.Size(), 0);
  list.Append("first");
  list.Append("second");
  list.Append("first");
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list[1], KorUnicodeString("first"));
  EXPECT_EQ(list[2], KorUnicodeString("second"));
  list[2] = "changed";
  const KorListValKorUnicodeString& view = list;
  EXPECT_EQ(view[2], KorUnicodeString("changed"));
  EXPECT_EQ(list.Locate("first"), 1);
  // The second argument is where the search starts, so position 1 is skipped and the equal string
  // at 3 is found.
  EXPECT_EQ(list.Locate("first", 2), 3);
  EXPECT_EQ(list.Locate("absent"), 0);
}

TEST(KorListValKorUnicodeStringTest, CopiesAreIndependentValuesAndRemoveAllEmpties) {
  KorListValKorUnicodeString list;
  list.Append("a");
  KorListValKorUnicodeString copy = list;
  EXPECT_TRUE(copy == list);
  copy[1] = "b";
  EXPECT_EQ(list[1], KorUnicodeString("a"));
  EXPECT_FALSE(copy == list);
  for (KorCollec::MemoryHandling how : {KorCollec::DontFreeMemory, KorCollec::FreeMemory}) {
    SCOPED_TRACE(how);
    // Works on a copy, so both ways of emptying start from a filled list.
    KorListValKorUnicodeString l = list;
    l.RemoveAll(how);
    EXPECT_EQ(l.Size(), 0);
  }
}

TEST(KorListValKorUnicodeStringDeathTest, PositionZeroIsFatal) {
  KorListValKorUnicodeString list;
  list.Append("a");
  EXPECT_DEATH(list[0], "KorListValKorUnicodeString position out of range");
  // With one element only position 1 is valid, so 0 and 2 lie just outside on either side.
  EXPECT_DEATH(list[2], "KorListValKorUnicodeString position out of range");
}

}  // namespace
