/*
 * Checks the Orb helpers that convert byte and kilobyte counts, turn a list of URL pointers into
 * an array of URL values, and write a KorUuid as text. The tests share no state; each compares a
 * helper's result with a fixed expectation, mostly at the edges of its input range.
 */
#include "OrbUtils/OrbConversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "OrbUtils/KorListPtrKorOrbUrl.h"

namespace {

TEST(OrbConversionsTest, BytesToKilobytesRoundsUp) {
  struct Case {
    std::int64_t bytes;
    unsigned int kilobytes;
  };
  // Negative counts give 0. The upper edge is (2^32 - 1) * 1024 = 2^42 - 1024 bytes, exactly
  // 0xFFFFFFFF kilobytes; one byte more would round up to 2^32, which no longer fits 32 bits, so
  // the result stays at 0xFFFFFFFF.
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {1023, 1},
      {1024, 1},
      {1025, 2},
      {3072, 3},
      {-1, 0},
      {std::numeric_limits<std::int64_t>::min(), 0},
      {(std::int64_t{1} << 42) - 1024, 0xFFFFFFFFu},
      {(std::int64_t{1} << 42) - 1023, 0xFFFFFFFFu},
      {std::int64_t{1} << 42, 0xFFFFFFFFu},
      {std::numeric_limits<std::int64_t>::max(), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Orb::Byte2Kbyte(c.bytes), c.kilobytes);
  }
}

TEST(OrbConversionsTest, KilobytesToBytesDoesNotOverflow) {
  EXPECT_EQ(Orb::Kbyte2Byte(0), 0);
  EXPECT_EQ(Orb::Kbyte2Byte(3), 3072);
  EXPECT_EQ(Orb::Kbyte2Byte(0xFFFFFFFFu), std::int64_t{0xFFFFFFFF} * 1024);
  EXPECT_EQ(Orb::Byte2Kbyte(Orb::Kbyte2Byte(0xFFFFFFFFu)), 0xFFFFFFFFu);
}

TEST(OrbConversionsTest, UrlListToArraySkipsNullsAndKeepsOrder) {
  KorOrbUrl first(KorUnicodeString("file://host/a/one.bin"));
  KorOrbUrl second(KorUnicodeString("pel://site/id?v=2"));
  KorListPtrKorOrbUrl list;
  list.Append(&first);
  list.Append(nullptr);
  list.Append(&second);

  KorArkArray<KorOrbUrl> array = Orb::Sys2Ark_Urls(list);
  // Three entries were appended, one of them null, so the second URL moves up to index 1.
  ASSERT_EQ(array.Size(), 2);
  EXPECT_TRUE(array[0] == first);
  EXPECT_TRUE(array[1] == second);
  EXPECT_NE(&array[0], &first);  // copies, not the listed objects

  EXPECT_EQ(Orb::Sys2Ark_Urls(KorListPtrKorOrbUrl()).Size(), 0);
}

TEST(OrbConversionsTest, UuidText) {
  KorUuid uuid;
  EXPECT_EQ(Orb::Uuid2Ucs(uuid), KorUnicodeString("00000000-0000-0000-0000-000000000000"));
  ASSERT_TRUE(KorUuid::FromText(std::string_view("0123abcd-4567-89ef-0011-223344556677"), &uuid));
  KorUnicodeString text = Orb::Uuid2Ucs(uuid);
  EXPECT_EQ(text.GetLengthInChar(), 36);
  EXPECT_EQ(text, KorUnicodeString("0123abcd-4567-89ef-0011-223344556677"));
}

}  // namespace
