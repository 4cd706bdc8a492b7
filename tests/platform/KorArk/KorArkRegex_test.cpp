/*
 * Drives the regex wrapper through compiling, searching, reading groups and substituting. Search
 * answers 1 for a match, 0 for none and -1 when the matcher gives up on a text, and the tests keep
 * these apart. Limits on pattern size and nesting are probed on both sides, and the longest
 * accepted text is found by experiment for several patterns.
 */
#include "platform/KorArk/KorArkRegex.h"

#include <gtest/gtest.h>

#include <string>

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
  // The pattern has three groups; an index beyond them gives an empty string.
  EXPECT_TRUE(re.Group(4).IsEmpty());
  // No digit follows the last underscore, so [0-9]+ cannot match.
  EXPECT_EQ(re.Search("/t/WEX_BRIX_/a"), 0);
  EXPECT_TRUE(re.Group(1).IsEmpty());  // a failed search forgets the groups
}

TEST(KorArkRegex, InvalidPatternFindsNothing) {
  KorArkRegex re;
  EXPECT_EQ(re.Compile("(unclosed", 1), E_INVALIDARG);
  EXPECT_FALSE(re.IsCompiled());
  EXPECT_EQ(re.Search("unclosed"), 0);
  KorArkUTF8String out("kept");
  // Without a compiled pattern Sub returns -1 and must leave the output argument as it was.
  EXPECT_EQ(re.Sub("x", "unclosed", out, -1), -1);
  EXPECT_EQ(out.str(), "kept");
}

TEST(KorArkRegex, IgnoreCaseOption) {
  KorArkRegex re;
  ASSERT_EQ(re.Compile("abc", KorArkRegex::kEcmaScript | KorArkRegex::kIgnoreCase), S_OK);
  EXPECT_EQ(re.Search("xABCx"), 1);
  // Compiling again on the same object replaces the options too, so the earlier ignore-case
  // setting must not linger.
  ASSERT_EQ(re.Compile("abc", KorArkRegex::kEcmaScript), S_OK);
  EXPECT_EQ(re.Search("xABCx"), 0);
}

// The pattern takes a letter and a digit, and $1 is the letter. With count 2, a7 and b8 are
// replaced and c9 stays; -1 means no bound; 0 replaces nothing but still copies the subject to the
// output. In the replacement, $$ stands for one dollar sign.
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

// Nested(2, "a") gives "((a))".
std::string Nested(int depth, const std::string& inside) {
  return std::string(depth, '(') + inside + std::string(depth, ')');
}

// Only real groups count towards the depth: the parenthesis in [(] adds nothing, so the full depth
// may follow it. In ECMAScript [] is an empty class that closes at once, so the groups after it
// all count and go one over. The short pattern a{1000}{1000} is refused because its repeats
// multiply to a million.
TEST(KorArkRegex, PatternsBeyondTheLimitsAreRefused) {
  struct Case {
    const char* what;
    std::string pattern;
    HRESULT expected;
  } cases[] = {
      {"groups nested to the limit", Nested(KorArkRegex::kMaxGroupDepth, "a"), S_OK},
      {"groups nested deeper", Nested(KorArkRegex::kMaxGroupDepth + 1, "a"), E_INVALIDARG},
      {"nested far beyond", Nested(100000, "a"), E_INVALIDARG},
      {"a pattern of the longest length", std::string(KorArkRegex::kMaxPatternBytes, 'a'), S_OK},
      {"a longer one", std::string(KorArkRegex::kMaxPatternBytes + 1, 'a'), E_INVALIDARG},
      {"repetitions of repetitions", "a{1000}{1000}", E_INVALIDARG},
      {"a parenthesis in a class is no group", "[(]" + Nested(KorArkRegex::kMaxGroupDepth, "a"), S_OK},
      {"a closing bracket first closes the class", "[]" + Nested(KorArkRegex::kMaxGroupDepth + 1, "a"),
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorArkRegex re;
    EXPECT_EQ(re.Compile(c.pattern, 1), c.expected);
    EXPECT_EQ(re.IsCompiled(), c.expected == S_OK);
  }
}

TEST(KorArkRegex, TextsTooLongForThePatternAreGivenUp) {
  KorArkRegex re;
  ASSERT_EQ(re.Compile("((((((((((a))))))))))*", 1), S_OK);
  const std::string text(1 << 20, 'a');
  // The answer is -1, not 0: a text of 1048576 characters was given up, which is different from
  // finding no match.
  EXPECT_EQ(re.Search(text), -1);
  EXPECT_TRUE(re.Group(0).IsEmpty());
  KorArkUTF8String out("kept");
  EXPECT_EQ(re.Sub("b", text, out, -1), -1);
  EXPECT_EQ(out.str(), "kept");
}

// The longest text of `unit` repeated, then `end`, that a search of `pattern` takes (the matcher runs
// on every length tried, up to the last one it takes).
std::size_t LongestTaken(const std::string& pattern, const std::string& unit, const std::string& end) {
  KorArkRegex re;
  EXPECT_EQ(re.Compile(pattern, 1), S_OK);
  auto text = [&](std::size_t n) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += unit;
    return t + end;
  };
  // Doubling finds a refused length and halving then narrows the gap, with taken the last accepted
  // length and refused a rejected one. If 5 were the limit, 1, 2 and 4 pass and 8 fails, then 6
  // fails and 5 passes. The pattern must be one that is refused at some length, or the doubling
  // would not end.
  std::size_t taken = 0, refused = 1;
  while (re.Search(text(refused)) != -1) taken = refused, refused *= 2;
  while (refused - taken > 1) {
    const std::size_t mid = (taken + refused) / 2;
    (re.Search(text(mid)) != -1 ? taken : refused) = mid;
  }
  // Being accepted is not enough: at the very limit the search must still find its match.
  EXPECT_EQ(re.Search(text(taken)), 1) << "every text here matches";
  return taken;
}

TEST(KorArkRegex, TheMatcherRunsSafelyUpToWhereItGivesUp) {
  struct Case {
    const char* pattern;
    const char* unit;
    const char* end;
  } cases[] = {
      {"a*", "a", ""},
      {"(a|b)*c", "ab", "c"},
      {"((((((((((a))))))))))*", "a", ""},
      {"(?:(?:(?:(?:a?)?)?)?)*", "a", ""},
      {"((a*)*)*b", "a", "b"},
      {"(?=(a*)*)(a)*", "a", ""},
      {"(a{2,3})*", "a", ""},
      {"(?:(a)|b)*\\1", "a", ""},
      {"(.*)(WEX_BRIX_[0-9]+)(.*)", "x", "WEX_BRIX_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The result counts repeats of the unit, not characters, so for "ab" each one is two
    // characters long.
    EXPECT_GT(LongestTaken(c.pattern, c.unit, c.end), 100u);
  }
}

TEST(KorArkRegex, PathsOfTheLongestLengthAreTaken) {
  const std::string path = "/" + std::string(4000, 'd') + "/WEX_BRIX_12/out/a.fd";
  KorArkRegex re;
  ASSERT_EQ(re.Compile("(.*)(WEX_BRIX_[0-9]+)(.*)", 1), S_OK);
  ASSERT_EQ(re.Search(path), 1);
  EXPECT_EQ(re.Group(2).str(), "WEX_BRIX_12");
  // The groups are copied out before the object is compiled again. The prefix holds only slashes,
  // letters, digits and underscores, so it works as a literal pattern; at 4013 characters it must
  // also fit the pattern limit.
  const std::string prefix = re.Group(1).str() + re.Group(2).str();
  ASSERT_EQ(re.Compile(prefix, 1), S_OK);
  KorArkUTF8String out;
  EXPECT_EQ(re.Sub("/old", path, out, -1), 1);
  EXPECT_EQ(out.str(), "/old/out/a.fd");
}

}  // namespace
