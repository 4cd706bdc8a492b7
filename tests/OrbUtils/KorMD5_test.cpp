/*
 * Checks the 16-byte digest class: its default value, its conversion to and from 32 hexadecimal
 * digits, copying, comparison and the byte count its constructor demands. Conversions report
 * through HRESULT, and a refused one must leave its target unchanged, while a wrong byte count
 * ends the process.
 */
#include "OrbUtils/KorMD5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kDefaultText[] = "46464646464646464646464646464646";

KorMD5 Counting() {
  unsigned char bytes[16];
  // Multiplying by 17 repeats the hexadecimal digit: byte 3 is 51, or 0x33, and byte 15 is 255,
  // which still fits.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i * 17);
  return KorMD5(bytes, 16);
}

TEST(KorMD5Test, DefaultIsTheUnknownDigestAndRoundTrips) {
  KorMD5 md5;
  EXPECT_EQ(md5.IsEqual(KorMD5::DEFAULT_KorMD5), 1);
  char text[33];
  ASSERT_EQ(md5.ConvertToHexaString(text, 33), S_OK);
  EXPECT_STREQ(text, kDefaultText);

  // Starts from a different digest, so equality afterwards proves that the parse replaced the
  // bytes.
  KorMD5 rebuilt = Counting();
  ASSERT_EQ(rebuilt.BuildFromHexaString(text, 33), S_OK);
  EXPECT_EQ(rebuilt.IsEqual(KorMD5::DEFAULT_KorMD5), 1);
}

TEST(KorMD5Test, HexTextIsInByteOrder) {
  char text[33];
  ASSERT_EQ(Counting().ConvertToHexaString(text, 33), S_OK);
  EXPECT_STREQ(text, "00112233445566778899aabbccddeeff");

  char upper[] = "00112233445566778899AABBCCDDEEFF";
  KorMD5 parsed;
  ASSERT_EQ(parsed.BuildFromHexaString(upper, 33), S_OK);
  EXPECT_EQ(parsed.IsEqual(Counting()), 1);
}

// The size must be 32 digits plus the terminator. Even 34 and 64 are refused, though the real
// buffer has room, and nothing is written.
TEST(KorMD5Test, ConvertNeedsABufferOfExactly33) {
  for (int size : {0, 1, 32, 34, 64, -1}) {
    SCOPED_TRACE(size);
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(Counting().ConvertToHexaString(buffer, size), E_FAIL);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'Z'));
  }
  EXPECT_EQ(Counting().ConvertToHexaString(nullptr, 33), E_FAIL);
}

TEST(KorMD5Test, BuildRefusesBadTextAndKeepsTheDigest) {
  struct Case {
    const char* name;
    std::string text;
    int size;
  };
  const Case cases[] = {
      {"size 32", "00112233445566778899aabbccddeeff", 32},
      {"size 34", "00112233445566778899aabbccddeeff", 34},
      {"not hexadecimal", "0011223344556677889zaabbccddeeff", 33},
      {"short text", "001122", 33},
      {"empty text", "", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.text;
    // Zero padding to 40 keeps a 33-character read inside the string for the short and empty rows.
    buffer.resize(40, '\0');
    KorMD5 md5 = Counting();
    EXPECT_EQ(md5.BuildFromHexaString(buffer.data(), c.size), E_FAIL);
    EXPECT_EQ(md5.IsEqual(Counting()), 1);
  }
  KorMD5 md5;
  EXPECT_EQ(md5.BuildFromHexaString(nullptr, 33), E_FAIL);
}

TEST(KorMD5Test, CopiesAndEquality) {
  KorMD5 source = Counting();
  KorMD5 copy(source);
  EXPECT_EQ(copy.IsEqual(source), 1);
  KorMD5 assigned;
  assigned = source;
  EXPECT_EQ(assigned.IsEqual(source), 1);
  KorMD5& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.IsEqual(source), 1);

  KorMD5 changed = source;
  // Flips one bit of the last byte, which a comparison ending too early would miss.
  changed.digest[15] ^= 1;
  EXPECT_EQ(changed.IsEqual(source), 0);
  EXPECT_EQ(source.IsEqual(KorMD5()), 0);
}

TEST(KorMD5DeathTest, ByteCountMustBe16) {
  // Has 32 bytes so that a count of 17 stays within the array.
  unsigned char bytes[32] = {};
  EXPECT_DEATH(KorMD5(bytes, 15), "KorMD5 is made from exactly 16 bytes");
  EXPECT_DEATH(KorMD5(bytes, 17), "KorMD5 is made from exactly 16 bytes");
  EXPECT_DEATH(KorMD5(nullptr, 16), "KorMD5 is made from exactly 16 bytes");
}

}  // namespace
