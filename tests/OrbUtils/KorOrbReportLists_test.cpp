/*
 * Checks a report record that compares by value, and two lists with opposite ownership: one stores
 * copies of the reports, the other stores bare URL pointers. Both lists count positions from 1,
 * which leaves 0 free to mean "not found" in the pointer list. Ownership decides what removal
 * does: copied reports are freed in either mode, while URLs are freed on request alone. Leaks are
 * left for a sanitizer build to report.
 */
#include <gtest/gtest.h>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorOrbReport.h"

namespace {

KorOrbReport Report(const char* path, const char* second, unsigned char flag) {
  KorOrbReport report;
  report._streamPath = path;
  report.SecondText = second;
  report.Flag = flag;
  return report;
}

TEST(KorOrbReportTest, DefaultAndEquality) {
  KorOrbReport fresh;
  EXPECT_TRUE(fresh._streamPath.IsEmpty());
  EXPECT_TRUE(fresh.SecondText.IsEmpty());
  EXPECT_EQ(fresh.Flag, 1);

  const KorOrbReport base = Report("/v/a.bin", "ok", 1);
  struct Case {
    const char* name;
    KorOrbReport other;
    bool equal;
  };
  // Each unequal row changes a single field of the base report, so a comparison that ignored that
  // field would fail on its row. Paths are compared with case.
  const Case cases[] = {
      {"same values", Report("/v/a.bin", "ok", 1), true},
      {"other path", Report("/v/b.bin", "ok", 1), false},
      {"path case", Report("/v/A.bin", "ok", 1), false},
      {"other second text", Report("/v/a.bin", "", 1), false},
      {"other flag", Report("/v/a.bin", "ok", 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(base != c.other, !c.equal);
  }
}

TEST(KorListValKorOrbReportTest, StoresCopiesOfItsOwn) {
  KorOrbReport report = Report("/v/a", "x", 1);
  KorListValKorOrbReport list;
  list.Append(report);
  // Changing the caller's report after Append must not reach the list, which took its own copy.
  report._streamPath = "/changed";
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list[1]._streamPath, KorUnicodeString("/v/a"));

  list[1].Flag = 0;  // the stored report, by reference
  EXPECT_EQ(list[1].Flag, 0);
}

TEST(KorListValKorOrbReportTest, CopiesAreDeepAndCompareByValue) {
  // The 4 does not create entries: the list holds two reports after two appends.
  KorListValKorOrbReport source(4);
  source.Append(Report("/v/a", "1", 1));
  source.Append(Report("/v/b", "2", 0));

  KorListValKorOrbReport copy(source);
  EXPECT_TRUE(copy == source);
  copy[2].SecondText = "changed";
  EXPECT_EQ(source[2].SecondText, KorUnicodeString("2"));
  EXPECT_TRUE(copy != source);

  KorListValKorOrbReport assigned;
  // The old entry must be gone after the assignment; otherwise the sizes would be 3 and 2.
  assigned.Append(Report("/old", "", 1));
  assigned = source;
  EXPECT_TRUE(assigned == source);
  // Equal values at different addresses: the lists share no storage.
  EXPECT_NE(&assigned[1], &source[1]);
  KorListValKorOrbReport& self = assigned;
  // Self-assignment must not free the entries before copying them; both reports have to survive.
  assigned = self;
  EXPECT_EQ(assigned.Size(), 2);
  EXPECT_TRUE(assigned == source);

  EXPECT_TRUE(source == source);
  KorListValKorOrbReport shorter;
  shorter.Append(Report("/v/a", "1", 1));
  EXPECT_TRUE(shorter != source);
  EXPECT_TRUE(KorListValKorOrbReport() == KorListValKorOrbReport());
}

TEST(KorListValKorOrbReportTest, RemoveAllFreesTheCopies) {
  // The list owns its copies, so both modes have to free them, and the list stays usable
  // afterwards.
  for (KorCollec::MemoryHandling how : {KorCollec::FreeMemory, KorCollec::DontFreeMemory}) {
    SCOPED_TRACE(how);
    KorListValKorOrbReport list;
    list.Append(Report("/v/a", "1", 1));
    list.Append(Report("/v/b", "2", 1));
    list.RemoveAll(how);  // a copy left behind shows up as a leak in the sanitizer build
    EXPECT_EQ(list.Size(), 0);
    list.Append(Report("/v/c", "3", 1));
    EXPECT_EQ(list[1]._streamPath, KorUnicodeString("/v/c"));
  }
}

TEST(KorListValKorOrbReportDeathTest, PositionsCountFromOne) {
  KorListValKorOrbReport list;
  list.Append(Report("/v/a", "1", 1));
  // With one entry the sole valid position is 1; the positions on either side stop the process.
  EXPECT_DEATH(list[0], "position out of range");
  EXPECT_DEATH(list[2], "position out of range");
}

TEST(KorListPtrKorOrbUrlTest, HoldsPointersWithoutOwningThem) {
  KorOrbUrl a(KorUnicodeString("file://h/a"));
  KorOrbUrl b(KorUnicodeString("file://h/b"));
  KorListPtrKorOrbUrl list(2);
  list.Append(&a);
  // A null pointer is an entry like the others and takes position 2, which puts b at 3 and the
  // second a at 4.
  list.Append(nullptr);
  list.Append(&b);
  list.Append(&a);
  ASSERT_EQ(list.Size(), 4);
  EXPECT_EQ(list[1], &a);
  EXPECT_EQ(list.Locate(&a), 1);
  // The search begins at the given position and does not wrap around: from 2 it finds the second a
  // at 4, and from 4 it misses b at 3.
  EXPECT_EQ(list.Locate(&a, 2), 4);
  EXPECT_EQ(list.Locate(&b, 4), 0);

  KorListPtrKorOrbUrl copy(list);
  EXPECT_TRUE(copy == list);
  // Each call removes the first match and answers its position. Removing 1 from a, null, b, a
  // leaves null, b, a, so the next a is found at 3; the third call finds none and answers 0.
  EXPECT_EQ(copy.RemoveValue(&a), 1);
  EXPECT_EQ(copy.RemoveValue(&a), 3);
  EXPECT_EQ(copy.RemoveValue(&a), 0);
  EXPECT_TRUE(copy != list);
  EXPECT_EQ(copy.Size(), 2);

  // Appends the two entries left in the copy, null and b, as positions 5 and 6.
  list.Append(copy);
  EXPECT_EQ(list.Size(), 6);
  EXPECT_EQ(list[6], &b);
  // a and b live on the stack, so they must not be freed through the list.
  list.RemoveAll(KorCollec::DontFreeMemory);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(a.IsSet());  // still alive, still the caller's
}

TEST(KorListPtrKorOrbUrlTest, RemoveAllCanFreeTheUrls) {
  KorListPtrKorOrbUrl list;
  list.Append(new KorOrbUrl(KorUnicodeString("file://h/a")));
  list.Append(nullptr);
  list.Append(new KorOrbUrl(KorUnicodeString("file://h/b")));
  // FreeMemory requires URLs made with new; the null entry between them has to be tolerated.
  list.RemoveAll(KorCollec::FreeMemory);  // the sanitizer build reports a leak if a URL is left
  EXPECT_EQ(list.Size(), 0);
}

}  // namespace
