/*
 * Checks the conversions between bytes and hexadecimal, UUID and Base64 text. The hexadecimal
 * functions work on caller buffers and return how much they converted, so a short buffer or a bad
 * digit gives a partial result. UUID and Base64 decoding are strict and refuse the whole input
 * instead. Most tests pair a table of exact results with a round trip over many byte values.
 */
#include "platform/KorArk/KorArkHex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char kBytes[] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};

TEST(KorArkHexTest, BytesToHexWritesLowerCaseDigitsAndAZero) {
  struct Case {
    int count;
    int outSize;
    int written;
    const char* text;
  };
  // Each byte takes two digits and the closing zero needs one more place. An outSize of 12 leaves
  // 11 places, enough for five whole bytes or 10 digits; half a byte is never written.
  const Case cases[] = {
      {6, 13, 12, "00017f80abff"},  // exact fit
      {6, 40, 12, "00017f80abff"},  // room to spare
      {6, 12, 10, "00017f80ab"},    // no room for the last byte and the zero
      {6, 1, 0, ""},                // only the zero fits
      {0, 5, 0, ""},
      {2, 5, 4, "0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " outSize " << c.outSize);
    char out[64];
    // The filler makes stray writes visible. The buffer is larger than the biggest outSize in the
    // table, 40, so reading out[c.outSize] stays inside it.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(KorArk::BytesToHex(kBytes, c.count, out, c.outSize), c.written);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(out[c.outSize], '#') << "nothing written past outSize";
  }
  char out[4] = "abc";
  // With size 0 there is no room even for the closing zero, so the buffer must keep its old text.
  EXPECT_EQ(KorArk::BytesToHex(kBytes, 1, out, 0), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(KorArk::BytesToHex(nullptr, 1, out, 4), 0);
  EXPECT_EQ(KorArk::BytesToHex(kBytes, -1, out, 4), 0);
}

TEST(KorArkHexTest, HexToBytesAcceptsBothCasesAndStopsAtTheFirstInvalidDigit) {
  struct Case {
    const char* text;
    int count;
    int outSize;
    std::vector<unsigned char> expected;
  };
  const Case cases[] = {
      {"00017f80abff", 12, 16, {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff}},
      {"00017F80ABFF", 12, 16, {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff}},
      {"aBcD", 4, 16, {0xab, 0xcd}},
      {"abzz12", 6, 16, {0xab}},        // invalid digit: stop
      {"ab1g", 4, 16, {0xab}},          // invalid second digit of a pair
      {"abc", 3, 16, {0xab}},           // lone last digit is not a byte
      {"abcdef", 4, 16, {0xab, 0xcd}},  // only `count` characters are read
      {"abcdef", 6, 2, {0xab, 0xcd}},   // output full
      {"ab", 0, 16, {}},
      {" ab", 3, 16, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char out[16] = {};
    int n = KorArk::HexToBytes(c.text, c.count, out, c.outSize);
    // Only the first n bytes are compared, so the result checks both the returned count and the
    // bytes converted before the stop.
    EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.expected);
  }
}

TEST(KorArkHexTest, HexRoundTripOfEveryByteValue) {
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  // 256 bytes give 512 digits, plus one place for the closing zero.
  char text[513];
  ASSERT_EQ(KorArk::BytesToHex(all, 256, text, sizeof text), 512);
  for (int i = 0; i < 512; ++i)
    ASSERT_TRUE((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'));
  unsigned char back[256];
  ASSERT_EQ(KorArk::HexToBytes(text, 512, back, 256), 256);
  EXPECT_EQ(std::memcmp(all, back, 256), 0);
}

TEST(KorArkHexTest, UuidTextFormsRoundTrip) {
  unsigned char b[16];
  // Gives the bytes 0x0A, 0x1A and so on up to 0xFA. No two are equal, so a swapped byte would
  // show in the text.
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(0x10 * (i % 16) + 0xA);
  KorUuid u(b);
  // The digits follow the byte order in memory, with no group reversed. The second argument
  // chooses the form: 0 writes dashes and 1 leaves them out.
  EXPECT_EQ(KorArk::UuidToHex(u, 0), "0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafa");
  EXPECT_EQ(KorArk::UuidToHex(u, 1), "0a1a2a3a4a5a6a7a8a9aaabacadaeafa");
  // The form with dashes is accepted in both letter cases, and the form without them is accepted
  // through the same call.
  for (const char* text : {"0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafa", "0A1A2A3A-4A5A-6A7A-8A9A-AABACADAEAFA",
                           "0a1a2a3a4a5a6a7a8a9aaabacadaeafa"}) {
    SCOPED_TRACE(text);
    KorUuid parsed;
    EXPECT_EQ(KorArk::HexToUuid(text, parsed, 0), S_OK);
    EXPECT_EQ(parsed, u);
    KorUuid fromUnicode;
    EXPECT_EQ(KorArk::HexToUuid(KorUnicodeString(text), fromUnicode, 0), S_OK);
    EXPECT_EQ(fromUnicode, u);
  }
}

TEST(KorArkHexTest, MalformedUuidTextIsRefusedAndLeavesTheUuidUnchanged) {
  // A generated value serves as a marker: if a refused text had been partly stored, the comparison
  // afterwards would show it.
  const KorUuid before = KorUuid::Generate();
  // The texts are empty, one digit short, one digit too long, wrongly separated, ended by a letter
  // that is no hex digit in either form, and wrapped in braces.
  for (const char* text : {"", "0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeaf", "0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafa0",
                           "0a1a2a3a_4a5a-6a7a-8a9a-aabacadaeafa", "0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafg",
                           "0a1a2a3a4a5a6a7a8a9aaabacadaeafz", "{0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafa}"}) {
    SCOPED_TRACE(text);
    KorUuid u = before;
    EXPECT_EQ(KorArk::HexToUuid(text, u, 0), E_INVALIDARG);
    EXPECT_EQ(u, before);
  }
  KorUuid u = before;
  // The cast gives the null pointer a type, so the call goes to the overload for narrow text.
  EXPECT_EQ(KorArk::HexToUuid(static_cast<const char*>(nullptr), u, 0), E_INVALIDARG);
  // A non-ASCII character whose UTF-8 form happens to be 36 bytes long must not pass.
  EXPECT_EQ(KorArk::HexToUuid(KorUnicodeString("0a1a2a3a-4a5a-6a7a-8a9a-aabacadaea\xC3\xA9"), u, 0),
            E_INVALIDARG);
  EXPECT_EQ(u, before);
}

TEST(KorArkHexTest, UuidTextWithANulInsideIsRefused) {
  const KorUuid before = KorUuid::Generate();
  // A valid text followed by a NUL and more units, and a NUL in place of a digit.
  const std::u16string plain = u"0a1a2a3a4a5a6a7a8a9aaabacadaeafa";
  const std::u16string dashed = u"0a1a2a3a-4a5a-6a7a-8a9a-aabacadaeafa";
  // The strings carry their length, so the NUL is part of the text. Cutting at the NUL would turn
  // the first three into valid UUID texts, which is why the full length has to be checked. The
  // last one has 31 digits and a NUL as its 32nd unit.
  for (const std::u16string& units : {plain + u'\0', plain + u'\0' + u"junk", dashed + u'\0' + u'0',
                                      std::u16string(u"0a1a2a3a4a5a6a7a8a9aaabacadaeaf") + u'\0'}) {
    SCOPED_TRACE(KorUnicodeString(units).ConvertToChar());
    KorUuid u = before;
    EXPECT_EQ(KorArk::HexToUuid(KorUnicodeString(units), u, 0), E_INVALIDARG);
    EXPECT_EQ(u, before);
  }
}

struct Base64Case {
  const char* bytes;
  const char* text;
};
// The test vectors of RFC 4648.
const Base64Case kBase64Cases[] = {{"", ""},
                                   {"f", "Zg=="},
                                   {"fo", "Zm8="},
                                   {"foo", "Zm9v"},
                                   {"foob", "Zm9vYg=="},
                                   {"fooba", "Zm9vYmE="},
                                   {"foobar", "Zm9vYmFy"}};

TEST(KorArkBase64Test, EncodesAndDecodesTheStandardVectors) {
  for (const Base64Case& c : kBase64Cases) {
    SCOPED_TRACE(c.bytes);
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes);
    // strlen is enough here because none of the vectors contains a zero byte.
    const int count = static_cast<int>(std::strlen(c.bytes));
    EXPECT_EQ(KorArk::BytesToBase64(bytes, count), c.text);
    char here[16];
    EXPECT_EQ(KorArk::BytesToBase64Here(bytes, count, here, sizeof here),
              static_cast<int>(std::strlen(c.text)));
    EXPECT_STREQ(here, c.text);
    unsigned char back[16];
    int n = KorArk::Base64ToBytes(c.text, static_cast<int>(std::strlen(c.text)), back, sizeof back);
    // A failed decode returns -1, which would become a huge size after the cast, so it is turned
    // into 0 first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<std::size_t>(n < 0 ? 0 : n)), c.bytes);
  }
}

TEST(KorArkBase64Test, TheWholeAlphabetAndHighBytesRoundTrip) {
  unsigned char all[255];
  // The values run down from 255 to 1, so the text begins with the highest bytes.
  for (int i = 0; i < 255; ++i) all[i] = static_cast<unsigned char>(255 - i);
  std::string text = KorArk::BytesToBase64(all, 255);
  // 255 bytes are 85 groups of three, each giving four characters, so the text has 340 and needs
  // no padding.
  EXPECT_EQ(text.size(), 340u);
  // These two characters stand for the six-bit values 62 and 63, the last in the alphabet and the
  // ones that other Base64 variants replace.
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  unsigned char back[255];
  ASSERT_EQ(KorArk::Base64ToBytes(text.c_str(), static_cast<int>(text.size()), back, 255), 255);
  EXPECT_EQ(std::memcmp(all, back, 255), 0);
}

TEST(KorArkBase64Test, BytesToBase64HereRefusesABufferTooSmall) {
  const auto* bytes = reinterpret_cast<const unsigned char*>("foobar");
  char out[9];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(KorArk::BytesToBase64Here(bytes, 6, out, 8), -1) << "8 characters need 9 bytes with the zero";
  // A refusal leaves an empty string in the buffer and touches nothing beyond its first character,
  // so the caller can still read it as text.
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_EQ(KorArk::BytesToBase64Here(bytes, 6, out, 9), 8);
  EXPECT_STREQ(out, "Zm9vYmFy");
  EXPECT_EQ(KorArk::BytesToBase64Here(bytes, 6, nullptr, 9), -1);
  EXPECT_EQ(KorArk::BytesToBase64Here(nullptr, 6, out, 9), -1);
}

TEST(KorArkBase64Test, InvalidTextIsRefused) {
  // Covers missing padding, too much padding, a character after padding, a second text after a
  // padded one, a foreign character, and white space, which is not skipped.
  for (const char* text : {"Zg=", "Zg", "Z===", "====", "Zg=a", "Zm9v!A==", "Zg==Zg==", "Zm 9", "Zm9\n"}) {
    SCOPED_TRACE(text);
    unsigned char out[16];
    EXPECT_EQ(KorArk::Base64ToBytes(text, static_cast<int>(std::strlen(text)), out, sizeof out), -1);
  }
  unsigned char small[2];
  // Unlike HexToBytes, which stops when its output is full, this decoder returns no partial
  // result.
  EXPECT_EQ(KorArk::Base64ToBytes("Zm9v", 4, small, 2), -1) << "three bytes do not fit in two";
}

}  // namespace
