#include "platform/KorArk/KorArkRegex.h"

#include <gtest/gtest.h>

namespace {

TEST(KorArkRegex, SearchKeepsTheGroupsOfItsMatch) {
  KorArkRegex re;
  ASSERT_EQ(re.Compile("(.*)(WEX_BRIX_[0-9]+)(.*)", KorArkRegex::kEcmaScript), S_OK);
  EXPECT_EQ(re.GroupCount(), 3);
  ASSERT_EQ(re.Search("/t/WEX_BRIX_12/out/a.fd"), 1);
  EXPECT_EQ(re.Group(0).str(), "/t/WEX_BRIX_12/out/a.fd");
  EXPECT_EQ(re.Group(1).str(), "/t/");
  EXPECT_EQ(re.Group(2).str(), "WEX_BRIX_12");
  EXPECT_EQ(re.Group(3).str(), "/out/a.fd");
  EXPECT_TRUE(re.Group(4).IsEmpty());
  EXPECT_EQ(re.Search("/t/WEX_BRIX_/a"), 0);
  EXPECT_TRUE(re.Group(1).IsEmpty());  // a failed search forgets the groups
}

TEST(KorArkRegex, InvalidPatternFindsNothing) {
  KorArkRegex re;
  EXPECT_EQ(re.Compile("(unclosed", 1), E_INVALIDARG);
  EXPECT_FALSE(re.IsCompiled());
  EXPECT_EQ(re.Search("unclosed"), 0);
  KorArkUTF8String out("kept");
  EXPECT_EQ(re.Sub("x", "unclosed", out, -1), -1);
  EXPECT_EQ(out.str(), "kept");
}

TEST(KorArkRegex, IgnoreCaseOption) {
  KorArkRegex re;
  ASSERT_EQ(re.Compile("abc", KorArkRegex::kEcmaScript | KorArkRegex::kIgnoreCase), S_OK);
  EXPECT_EQ(re.Search("xABCx"), 1);
  ASSERT_EQ(re.Compile("abc", KorArkRegex::kEcmaScript), S_OK);
  EXPECT_EQ(re.Search("xABCx"), 0);
}

TEST(KorArkRegex, SubReplacesUpToCountWithGroupReferences) {
  struct Case {
    const char* replacement;
    int count;
    const char* expected;
    int replaced;
  } cases[] = {
      {"<$1>", -1, "<a>-<b>-<c>", 3},
      {"<$1>", 2, "<a>-<b>-c9", 2},
      {"$$", 1, "$-b8-c9", 1},
      {"[$&]", 0, "a7-b8-c9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    KorArkRegex re;
    ASSERT_EQ(re.Compile("([a-z])[0-9]", 1), S_OK);
    KorArkUTF8String out;
    EXPECT_EQ(re.Sub(c.replacement, "a7-b8-c9", out, c.count), c.replaced);
    EXPECT_EQ(out.str(), c.expected);
  }
}

}  // namespace
