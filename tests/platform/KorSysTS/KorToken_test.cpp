/*
 * Tests a tokenizer that cuts a text piece by piece, with the separators given anew on each call.
 * Runs of separators count as one, so an empty token can only mean that the text is used up, and
 * Split relies on this to end its loop.
 */
#include "platform/KorSysTS/KorToken.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// All tokens of `text` split by `separators`, up to the first empty one.
std::vector<std::string> Split(const char* text, const char* separators) {
  // The braces matter: with parentheses this line would declare a function named `tokens`.
  KorToken tokens{KorUnicodeString(text)};
  std::vector<std::string> out;
  // The bound keeps a tokenizer that never reports its end from hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    KorUnicodeString t = tokens.GetNextToken(separators);
    if (t.IsEmpty()) break;
    out.push_back(t.ConvertToChar());
  }
  return out;
}

TEST(KorTokenTest, SplitsAtAnySeparatorAndSkipsRunsOfThem) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"a=1&b=2", "&", {"a=1", "b=2"}},
      {"a=1&&b=2", "&", {"a=1", "b=2"}},
      {"&a=1&", "&", {"a=1"}},
      {"&&&", "&", {}},
      {"", "&", {}},
      {"abc", "&", {"abc"}},
      {"a=1;b=2&c", "&;", {"a=1", "b=2", "c"}},
      {"k==v", "=", {"k", "v"}},
      {"x&y", "", {"x&y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" by \"" << c.separators << '"');
    EXPECT_EQ(Split(c.text, c.separators), c.tokens);
  }
}

TEST(KorTokenTest, AnEmptyTokenMarksTheEndAndStays) {
  KorToken tokens(KorUnicodeString("a&b"));
  EXPECT_EQ(tokens.GetNextToken("&"), KorUnicodeString("a"));
  EXPECT_FALSE(tokens.IsExhausted());
  EXPECT_EQ(tokens.GetNextToken("&"), KorUnicodeString("b"));
  EXPECT_TRUE(tokens.IsExhausted());
  // Further calls past the end stay harmless and keep returning the empty token.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tokens.GetNextToken("&").IsEmpty());
}

TEST(KorTokenTest, EachCallNamesItsOwnSeparators) {
  // A key up to "=", then its value up to "&": the way a search part is read pair by pair.
  KorToken tokens(KorUnicodeString("key=a=b&next=1"));
  // This call consumes "key" and the "=" after it. The next one splits at "&" alone, so the second
  // "=" stays inside the value "a=b".
  EXPECT_EQ(tokens.GetNextToken("="), KorUnicodeString("key"));
  EXPECT_EQ(tokens.GetRemainder(), KorUnicodeString("a=b&next=1"));
  EXPECT_EQ(tokens.GetNextToken("&"), KorUnicodeString("a=b"));
  EXPECT_EQ(tokens.GetNextToken("="), KorUnicodeString("next"));
  EXPECT_EQ(tokens.GetNextToken(""), KorUnicodeString("1"));
  EXPECT_TRUE(tokens.GetNextToken("=").IsEmpty());
}

TEST(KorTokenTest, TheTokenizerKeepsItsOwnCopyOfTheText) {
  KorUnicodeString text("x,y");
  KorToken tokens(text);
  // Changing the source before the first call would alter the tokens if the tokenizer only
  // referred to it.
  text = "changed";
  EXPECT_EQ(tokens.GetNextToken(","), KorUnicodeString("x"));
  EXPECT_EQ(tokens.GetNextToken(","), KorUnicodeString("y"));
}

TEST(KorTokenTest, NonAsciiSeparatorsAndTextWork) {
  KorToken tokens(KorUnicodeString("\xC3\xA9t\xC3\xA9\xE2\x80\xA2\xC3\xA0"));  // été•à
  // The separator takes three bytes in UTF-8 but is a single character, and the accented letters
  // around it must come through whole.
  EXPECT_EQ(tokens.GetNextToken("\xE2\x80\xA2"), KorUnicodeString("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(tokens.GetNextToken("\xE2\x80\xA2"), KorUnicodeString("\xC3\xA0"));
}

}  // namespace
