#include "platform/KorSysTS/KorUnicodeString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

struct Utf8Case {
  std::string utf8;
  std::u16string utf16;
  std::string back;  // what converting the UTF-16 back for reading gives
};

// Well-formed text converts both ways unchanged; each byte of ill-formed text is carried as
// U+DC00 + byte, shown as U+FFFD and given back to the system as the same byte.
TEST(KorUnicodeStringTest, Utf8ConversionTable) {
  const Utf8Case cases[] = {
      {"", u"", ""},
      {"abc", u"abc", "abc"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
      {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // astral plane: a surrogate pair
      {"a\xFF"
       "b",
       u"a\xDCFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                                                            // invalid byte
      {"\xC3", u"\xDCC3", "\xEF\xBF\xBD"},                                              // truncated sequence
      {"\xC0\xAF", u"\xDCC0\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                        // overlong form
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xE2\x82"
       "x",
       u"\xDCE2\xDC82"
       "x",
       "\xEF\xBF\xBD\xEF\xBF\xBDx"},  // bad continuation
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    KorUnicodeString s(c.utf8);
    EXPECT_EQ(s.Units(), c.utf16);
    EXPECT_EQ(s.ConvertToChar(), c.back);
    std::string native;
    ASSERT_TRUE(s.ToNative(native));
    EXPECT_EQ(native, c.utf8);
  }
}

TEST(KorUnicodeStringTest, EveryByteSequenceRoundTripsToNative) {
  std::string bytes;
  for (int i = 1; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\xF4\x90\x80\x80 \xF0\x9F\x98 \xDC\x80";
  std::string native;
  ASSERT_TRUE(KorUnicodeString(bytes).ToNative(native));
  EXPECT_EQ(native, bytes);
}

TEST(KorUnicodeStringTest, TextsWithoutANativeFormAreRefused) {
  const char16_t nul[] = {u'a', 0, u'b'};
  const char16_t highAlone[] = {u'a', 0xD800};
  const char16_t lowOutsideEscapes[] = {0xDC00, u'a'};
  std::string native = "unchanged";
  EXPECT_FALSE(KorUnicodeString(nul, 3).ToNative(native));
  EXPECT_FALSE(KorUnicodeString(highAlone, 2).ToNative(native));
  EXPECT_FALSE(KorUnicodeString(lowOutsideEscapes, 2).ToNative(native));
  EXPECT_EQ(native, "unchanged");
}

// Appending converts after what is there and, when the text has no native form, leaves it as it was
// (a refusal after an ASCII run or after converted characters included).
TEST(KorUnicodeStringTest, AppendedNativeFormsKeepWhatWasThere) {
  struct Case {
    const char* name;
    std::u16string text;
    bool converts;
    std::string after;
  };
  const Case cases[] = {
      {"ascii", u"ab/c", true, "/x/ab/c"},
      {"escaped byte and accent", u"t\u00E9\xDCFF", true, "/x/t\xC3\xA9\xFF"},
      {"empty", u"", true, "/x/"},
      {"nul after ascii", std::u16string(u"ab\0c", 4), false, "/x/"},
      {"lone high surrogate after an accent", u"\u00E9\xD800", false, "/x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string native = "/x/";
    EXPECT_EQ(KorAppendUtf16AsNative(c.text, native), c.converts);
    EXPECT_EQ(native, c.after);
  }
}

TEST(KorUnicodeStringTest, LoneSurrogateUnitsBecomeReplacementCharacter) {
  const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(KorUnicodeString(units, 4).ConvertToChar(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(KorUnicodeStringTest, ComparisonConventions) {
  KorUnicodeString abc("abc");
  EXPECT_EQ(abc.Compare(KorUnicodeString("abc")), 2);
  EXPECT_EQ(abc.Compare(KorUnicodeString("abd")), 0);
  EXPECT_EQ(abc.Compare(KorUnicodeString("ABC")), 0);
  EXPECT_LT(abc.SortCompare(KorUnicodeString("abd")), 0);
  EXPECT_GT(abc.SortCompare(KorUnicodeString("ab")), 0);
  EXPECT_EQ(abc.SortCompare(KorUnicodeString("abc")), 0);
  EXPECT_TRUE(abc.EqualsIgnoreCaseAscii(KorUnicodeString("AbC")));
}

// XXH3-64 of the code units' bytes, halves folded by exclusive or.
std::uint32_t Folded(std::uint64_t h) {
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

TEST(KorUnicodeStringTest, HashIsXxh3OverCodeUnitsLowByteFirstFolded) {
  // XXH3-64 of no bytes is 0x2D06800538D394C2 (the xxHash reference value).
  EXPECT_EQ(KorUnicodeString().ComputeHashKey(), Folded(0x2D06800538D394C2ull));
  // "a" is the units 0x61 0x00, "\u0100" the units 0x00 0x01: the bytes of each unit, low byte first.
  const unsigned char a[] = {0x61, 0x00};
  EXPECT_EQ(KorUnicodeString("a").ComputeHashKey(), Folded(XXH3_64bits(a, sizeof a)));
  const unsigned char wide[] = {0x00, 0x01};
  EXPECT_EQ(KorUnicodeString(u"\u0100").ComputeHashKey(), Folded(XXH3_64bits(wide, sizeof wide)));
  EXPECT_NE(KorUnicodeString("ab").ComputeHashKey(), KorUnicodeString("ba").ComputeHashKey());
  // Long texts go through every stage of the hash (more than 16, 128 and 240 bytes).
  std::set<unsigned int> seen;
  for (int length : {7, 8, 9, 63, 64, 65, 119, 120, 121, 500}) {
    KorUnicodeString text(std::string(static_cast<std::size_t>(length), 'x'));
    KorUnicodeString other = text;
    other += u'y';
    EXPECT_TRUE(seen.insert(text.ComputeHashKey()).second) << length;
    EXPECT_NE(text.ComputeHashKey(), other.ComputeHashKey()) << length;
  }
}

TEST(KorUnicodeStringTest, SearchesAnswerMinusOneWhenAbsent) {
  KorUnicodeString s("a/b/c");
  struct Case {
    const char* sub;
    int from;
    int forward;
  } cases[] = {{"/", 0, 1},  {"/", 2, 3},  {"/", 4, -1}, {"c", 0, 4},
               {"x", 0, -1}, {"/", 6, -1}, {"/", -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sub) + " from " + std::to_string(c.from));
    EXPECT_EQ(s.SearchSubString(KorUnicodeString(c.sub), c.from), c.forward);
  }
  EXPECT_EQ(s.SearchSubStringBackward(KorUnicodeString("/")), 3);
  EXPECT_EQ(s.SearchSubStringBackward(KorUnicodeString("x")), -1);
  EXPECT_EQ(s.SearchChar(u'b'), 2);
  EXPECT_EQ(s.SearchCharBackward(u'a'), 0);
  EXPECT_EQ(s.SearchCharBackward(u'z'), -1);
}

TEST(KorUnicodeStringTest, SubStringClampsAndReplaceAllCounts) {
  KorUnicodeString s("hello");
  EXPECT_EQ(s.SubString(1, 3), KorUnicodeString("ell"));
  EXPECT_EQ(s.SubString(3), KorUnicodeString("lo"));
  EXPECT_EQ(s.SubString(3, 99), KorUnicodeString("lo"));
  EXPECT_EQ(s.SubString(9), KorUnicodeString());
  EXPECT_EQ(s.SubString(-2, 2), KorUnicodeString("he"));

  KorUnicodeString t("a//b//c");
  EXPECT_EQ(t.ReplaceAll(KorUnicodeString("//"), KorUnicodeString("/")), 2);
  EXPECT_EQ(t, KorUnicodeString("a/b/c"));
  EXPECT_EQ(t.ReplaceAll(u'/', u'\\'), 2);
  EXPECT_EQ(t, KorUnicodeString("a\\b\\c"));
  EXPECT_EQ(t.ReplaceAll(KorUnicodeString(), KorUnicodeString("x")), 0);
  KorUnicodeString grow("aa");
  EXPECT_EQ(grow.ReplaceAll(KorUnicodeString("a"), KorUnicodeString("aa")), 2)
      << "no rescanning of inserted text";
  EXPECT_EQ(grow, KorUnicodeString("aaaa"));
}

TEST(KorUnicodeStringTest, NullAndCountedConstructionAreSafe) {
  EXPECT_TRUE(KorUnicodeString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(KorUnicodeString(static_cast<const char16_t*>(nullptr)).IsEmpty());
  EXPECT_TRUE(KorUnicodeString(u"abc", -1).IsEmpty());
  EXPECT_EQ(KorUnicodeString(u"abc", 2), KorUnicodeString("ab"));
}

}  // namespace
