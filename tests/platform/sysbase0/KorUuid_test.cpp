/*
 * Checks a 16-byte identifier: its generation, its text form, parsing, and comparison. Text
 * follows the bytes in storage order, and parsing accepts either letter case but leaves its target
 * unchanged when it refuses. The cases use generated values for round trips and fixed bytes where
 * the exact text or order matters.
 */
#include "platform/sysbase0/KorUuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(KorUuidTest, DefaultIsTheNullUuid) {
  KorUuid u;
  EXPECT_TRUE(u.IsNull());
  EXPECT_EQ(u.ToString(), "00000000-0000-0000-0000-000000000000");
  KorUuid g = KorUuid::Generate();
  EXPECT_FALSE(g.IsNull());
  g.SetNull();
  EXPECT_TRUE(g.IsNull());
  EXPECT_EQ(g, KorUuid());
}

TEST(KorUuidTest, GeneratedUuidsAreVersionFourAndDistinct) {
  std::set<std::string> texts;
  int lowBitsSet[16] = {};
  constexpr int kCount = 2000;
  for (int i = 0; i < kCount; ++i) {
    KorUuid u = KorUuid::Generate();
    ASSERT_EQ(u.Bytes()[6] >> 4, 4) << "version nibble";
    ASSERT_EQ(u.Bytes()[8] & 0xC0, 0x80) << "RFC 4122 variant";
    std::string text = u.ToString();
    // Bytes 0 to 5 give 12 digits and two hyphens, so the high half of byte 6 is the character at
    // index 14.
    ASSERT_EQ(text[14], '4');
    texts.insert(text);
    // The fixed version and variant bits sit at the top of bytes 6 and 8, so the lowest bit is
    // free in all 16 bytes.
    for (int b = 0; b < 16; ++b) lowBitsSet[b] += u.Bytes()[b] & 1;
  }
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kCount));
  // Every byte's low bit is random: far from always 0 or always 1.
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE(b);
    // The bounds are 500 and 1500 of 2000, far enough from the expected 1000 that chance will not
    // fail the test in practice.
    EXPECT_GT(lowBitsSet[b], kCount / 4);
    EXPECT_LT(lowBitsSet[b], kCount * 3 / 4);
  }
}

TEST(KorUuidTest, TextIsLowerCaseInByteOrderAndParsesBack) {
  // Sixteen different bytes, so a swapped pair or a reversed group would show in the text.
  const unsigned char bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                   0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  KorUuid u(bytes);
  EXPECT_EQ(u.ToString(), "01234567-89ab-cdef-fedc-ba9876543210");
  EXPECT_EQ(u.ToUnicodeString(), KorUnicodeString("01234567-89ab-cdef-fedc-ba9876543210"));
  EXPECT_EQ(u.UUID_to_chaine(36), u.ToUnicodeString());
  EXPECT_EQ(u.UUID_to_chaine(0), u.ToUnicodeString());
  for (const char* text : {"01234567-89ab-cdef-fedc-ba9876543210", "01234567-89AB-CDEF-FEDC-BA9876543210"}) {
    SCOPED_TRACE(text);
    KorUuid parsed;
    ASSERT_TRUE(KorUuid::FromText(std::string(text), &parsed));
    EXPECT_EQ(parsed, u);
    KorUuid parsedUnicode;
    ASSERT_TRUE(KorUuid::FromText(KorUnicodeString(text), &parsedUnicode));
    EXPECT_EQ(parsedUnicode, u);
  }
  KorUuid g = KorUuid::Generate();
  KorUuid back;
  ASSERT_TRUE(KorUuid::FromText(g.ToString(), &back));
  EXPECT_EQ(back, g);
}

TEST(KorUuidTest, UuidToChaineNeedsRoomForTheZero) {
  KorUuid u = KorUuid::Generate();
  struct Case {
    int size;
    HRESULT result;
  };
  // The text has 36 characters and the ending zero needs one more, so 37 is the smallest size
  // accepted.
  for (const Case& c : {Case{37, S_OK}, Case{64, S_OK}, Case{36, E_INVALIDARG}, Case{0, E_INVALIDARG}}) {
    SCOPED_TRACE(c.size);
    char out[80];
    // The filler shows what was touched: after success index 37, just past the zero, must still
    // hold it, and after a refusal so must index 0.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(u.UUID_to_chaine(out, c.size), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(std::string(out), u.ToString());
      EXPECT_EQ(out[37], '#');
    } else {
      EXPECT_EQ(out[0], '#') << "nothing written";
    }
  }
  EXPECT_EQ(u.UUID_to_chaine(nullptr, 37), E_INVALIDARG);
}

TEST(KorUuidTest, MalformedTextIsRefused) {
  const KorUuid before = KorUuid::Generate();
  // In order: empty, one digit short, one too many, the right length with misplaced hyphens, a
  // wrong separator, a character that is not hexadecimal, and no hyphens at all.
  for (const char* text : {"", "01234567-89ab-cdef-fedc-ba987654321", "01234567-89ab-cdef-fedc-ba98765432100",
                           "0123456789ab-cdef-fedc-ba9876543210-", "01234567-89ab-cdef-fedc+ba9876543210",
                           "01234567-89ab-cdef-fedc-ba987654321x", "0123456789abcdeffedcba9876543210"}) {
    SCOPED_TRACE(text);
    KorUuid u = before;
    EXPECT_FALSE(KorUuid::FromText(std::string(text), &u));
    EXPECT_EQ(u, before);
  }
}

TEST(KorUuidTest, EqualityOrderAndHashFollowTheBytes) {
  unsigned char low[16] = {};
  unsigned char high[16] = {};
  // Here the first byte and the last disagree about which is larger, so a comparison that started
  // from the end would give the opposite order.
  high[0] = 1;
  low[15] = 0xFF;
  KorUuid a(low), b(high);
  EXPECT_TRUE(a < b) << "the first byte decides";
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(KorUuid(low) == a);
  EXPECT_EQ(KorUuid(low).Hash(), a.Hash());
  EXPECT_NE(a.Hash(), b.Hash());
  // The std::hash specialization gives the same value as Hash(), so unordered containers can take
  // the type as a key.
  EXPECT_EQ(std::hash<KorUuid>()(a), a.Hash());
}

}  // namespace
