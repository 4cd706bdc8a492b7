/*
 * Checks KorTivStreamHelper on an in-memory stream, where a one-byte marker tells the byte order
 * of the integers behind it. The marker comes first in both directions: WriteEndian before
 * WriteInt, and ReadEndian before ReadInt, since reading it sets the order used to decode the
 * value.
 */
#include "TivCompositeStream/KorTivStreamHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/KorArk/KorMemoryStream.h"

namespace {

// Owns the reference that Create returns and releases it at scope end. Tests declare it before the
// helper, so the helper is destroyed first.
struct StreamRef {
  explicit StreamRef(std::string_view bytes) : p(KorMemoryStream::Create(bytes)) {}
  ~StreamRef() { p->Release(); }
  KorMemoryStream* p;
};

TEST(KorTivStreamHelper, WritesTheMachineMarkerAndValuesAfterIt) {
  StreamRef stream("");
  {
    KorTivStreamHelper helper(stream.p);
    EXPECT_EQ(helper.GetCompatibilityMode(), KorArkCompatibilityMode3);
    EXPECT_EQ(helper.WriteEndian(), S_OK);
    EXPECT_EQ(helper.WriteInt(0x0A0B0C0D), S_OK);
  }
  // The explicit length 5 matters: the big-endian text begins with a zero byte, which would
  // otherwise end the string at once.
  std::string expected = KorWArkBinaryStream::GetOSEndianness() == KorArkLittleEndian
                             ? std::string("\x01\x0D\x0C\x0B\x0A", 5)
                             : std::string("\x00\x0A\x0B\x0C\x0D", 5);
  EXPECT_EQ(stream.p->Contents(), expected);
}

TEST(KorTivStreamHelper, ReadingTheMarkerSetsTheByteOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    KorArkEndianness order;
  } cases[] = {{"marker 1", std::string("\x01\x0D\x0C\x0B\x0A", 5), KorArkLittleEndian},
               {"marker 2", std::string("\x02\x0D\x0C\x0B\x0A", 5), KorArkLittleEndian},
               {"marker 0", std::string("\x00\x0A\x0B\x0C\x0D", 5), KorArkBigEndian}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamRef stream(c.bytes);
    KorTivStreamHelper helper(stream.p);
    // Starts from the opposite order, so the expected one can only come from the marker.
    helper.SetEndianness(c.order == KorArkLittleEndian ? KorArkBigEndian : KorArkLittleEndian);
    EXPECT_EQ(helper.ReadEndian(), S_OK);
    EXPECT_EQ(helper.GetEndianness(), c.order);
    std::int32_t value = 0;
    EXPECT_EQ(helper.ReadInt(value), S_OK);
    EXPECT_EQ(value, 0x0A0B0C0D);
  }
}

TEST(KorTivStreamHelper, StartsAtTheStreamsPositionAndReportsAMissingMarker) {
  StreamRef stream("ab");
  ASSERT_EQ(stream.p->Seek(0, 2, nullptr), S_OK);  // at the end: no marker to read
  KorTivStreamHelper helper(stream.p);
  helper.SetEndianness(KorArkBigEndian);
  EXPECT_EQ(helper.ReadEndian(), STG_E_READFAULT);
  // A failed read leaves the order unchanged. After ClearResult the marker is written at the end,
  // making 2 + 1 = 3 bytes.
  EXPECT_EQ(helper.GetEndianness(), KorArkBigEndian);
  helper.ClearResult();
  EXPECT_EQ(helper.WriteEndian(), S_OK);
  EXPECT_EQ(stream.p->Contents().size(), 3u);
}

TEST(KorTivStreamHelperDeathTest, NeedsAStream) {
  EXPECT_DEATH(KorTivStreamHelper helper(nullptr), "iStream");
}

}  // namespace
