/*
 * Checks the prefix, suffix and position tests and the two marker-based extractions of the Unicode
 * string helpers. Every test walks a table of cases, traces the text for failure messages and
 * compares answer with expectation. The predicates are compared with 1 and 0; the extractions give
 * an HRESULT and write through an output string.
 */
#include "OrbUtils/KorOrbUnicodeStringServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Services = KorOrbUnicodeStringServices;

// An affix longer than the text matches at neither end, and an empty affix matches at both.
TEST(KorOrbUnicodeStringServicesTest, StartsAndEndsWith) {
  struct Case {
    const char* text;
    const char* affix;
    int starts;
    int ends;
  } cases[] = {
      {"pel://site/id", "pel://", 1, 0},
      {"pel://site/id", "/id", 0, 1},
      {"abc", "abc", 1, 1},
      {"abc", "abcd", 0, 0},
      {"", "x", 0, 0},
      {"x", "xy", 0, 0},
      {"abab", "ab", 1, 1},
      {"aXbX", "X", 0, 1},
      {"ab", "b", 0, 1},
      {"xab", "ab", 0, 1},
      {"abx", "ab", 1, 0},
      {"a", "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
    EXPECT_EQ(Services::KorUnicodeString_StartsWith(c.text, c.affix), c.starts);
    EXPECT_EQ(Services::KorUnicodeString_EndsWith(c.text, c.affix), c.ends);
  }
}

TEST(KorOrbUnicodeStringServicesTest, IsStringAt) {
  struct Case {
    const char* text;
    const char* sub;
    int position;
    int expected;
  } cases[] = {
      {"pel://site", "://", 3, 1}, {"pel://site", "://", 2, 0}, {"pel://site", "site", 6, 1},
      {"abab", "ab", 2, 1},        {"abab", "ab", 1, 0},        {"abc", "c", 3, 0},
      {"abc", "x", -1, 0},         {"abc", "a", -1, 0},         {"abc", "a", 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sub + " @ " + std::to_string(c.position));
    EXPECT_EQ(Services::KorUnicodeString_IsStringAt(c.text, c.sub, c.position), c.expected);
  }
}

// The end marker counts only after the begin marker, so ")x(ab)" gives "ab", and the first such
// marker wins. Nothing between the markers is a failure, not an empty result.
TEST(KorOrbUnicodeStringServicesTest, ExtractBetweenMarkers) {
  struct Case {
    const char* text;
    const char* begin;
    const char* end;
    HRESULT result;
    const char* out;
  } cases[] = {
      {"x(abc)y", "(", ")", S_OK, "abc"},       {"x()y", "(", ")", E_FAIL, "unchanged"},
      {"x(abc", "(", ")", E_FAIL, "unchanged"}, {"xabc)", "(", ")", E_FAIL, "unchanged"},
      {")x(ab)", "(", ")", S_OK, "ab"},         {"[[a]]b]]", "[[", "]]", S_OK, "a"},
      {"(a)(b)", "(", ")", S_OK, "a"},          {"<<>>", "<<", ">>", E_FAIL, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A preset value shows that a failed extraction leaves the output alone.
    KorUnicodeString out("unchanged");
    EXPECT_EQ(Services::KorUnicodeString_ExtractString(c.text, c.begin, c.end, out), c.result);
    EXPECT_EQ(out.ConvertToChar(), c.out);
  }
}

// A marker at index 0 does not end the text, since nothing would precede it. The search goes on
// from there: "::b" stops at index 1 and gives ":", while ":ab" has no second marker and fails.
TEST(KorOrbUnicodeStringServicesTest, ExtractBeforeEndMarker) {
  struct Case {
    const char* text;
    const char* end;
    HRESULT result;
    const char* out;
  } cases[] = {
      {"/a:b", ":", S_OK, "/a"},         {":ab", ":", E_FAIL, "unchanged"}, {"::b", ":", S_OK, ":"},
      {"abc", ":", E_FAIL, "unchanged"}, {"", ":", E_FAIL, "unchanged"},    {"a:b:c", ":", S_OK, "a"},
      {"pel://x", "://", S_OK, "pel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KorUnicodeString out("unchanged");
    EXPECT_EQ(Services::KorUnicodeString_ExtractString(c.text, c.end, out), c.result);
    EXPECT_EQ(out.ConvertToChar(), c.out);
  }
}

}  // namespace
