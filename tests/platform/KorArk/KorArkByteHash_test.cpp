/*
 * Pins down a byte hash with hand-computed values for short inputs, and with the folding of the
 * top four bits once the input is long enough to reach them.
 */
#include "platform/KorArk/KorArkByteHash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HashPjvTest, ShortInputsShiftInFourBitsPerByte) {
  const unsigned char a[] = {'a', 'b'};
  EXPECT_EQ(hashpjv(0, a), 0u);
  EXPECT_EQ(hashpjv(1, a), 0x61u);
  // 0x61 shifted left by four bits is 0x610, and adding 0x62 gives 0x672.
  EXPECT_EQ(hashpjv(2, a), 0x672u);
  EXPECT_EQ(hashpjv(2, nullptr), 0u);
}

TEST(HashPjvTest, LongInputsFoldTheTopNibbleAndDependOnOrder) {
  std::vector<unsigned char> bytes(64);
  // The bytes run from 0xF0 to 0xFF four times over, so high bits keep arriving.
  for (int i = 0; i < 64; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0xF0 + i % 16);
  unsigned int h = hashpjv(64, bytes.data());
  EXPECT_EQ(h & 0xF0000000u, 0u) << "the top four bits are always folded back";
  std::vector<unsigned char> reversed(bytes.rbegin(), bytes.rend());
  EXPECT_NE(h, hashpjv(64, reversed.data()));
  // Eight bytes reach 0x12345678: its top nibble 1 is folded into bits 4..7 (0x78 ^ 0x10) and cleared.
  const unsigned char eight[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(hashpjv(8, eight), 0x02345668u);
}

}  // namespace
