/*
 * Checks KorIntSHA_256 against known digests and against bad arguments. The function fills eight
 * 32-bit words, and HexOf reads them as raw memory, so the digest has to lie there byte by byte in
 * printed order, whatever the host's byte order.
 */
#include "platform/KorSysTS/KorIntSHA_256.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/KorArk/KorArkHex.h"

namespace {

std::string HexOf(const std::uint32_t words[8]) {
  // 32 bytes give 64 hex digits, and the last place is for the terminating null.
  char text[65];
  KorArk::BytesToHex(reinterpret_cast<const unsigned char*>(words), 32, text, sizeof text);
  return text;
}

TEST(KorIntSHA_256, WordMemoryIsTheStandardDigest) {
  struct Case {
    std::string text;
    const char* digest;  // sha256sum
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
      // 56 bytes: the length no longer fits the first block's padding.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    std::uint32_t words[8];
    ASSERT_EQ(KorIntSHA_256(c.text.data(), static_cast<int>(c.text.size()), words), S_OK);
    EXPECT_EQ(HexOf(words), c.digest);
  }
}

TEST(KorIntSHA_256, RefusesBadArguments) {
  // Nonzero start values show that the refused call clears the output instead of leaving it as it
  // was.
  std::uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(KorIntSHA_256(nullptr, 4, words), E_INVALIDARG);
  EXPECT_EQ(HexOf(words), std::string(64, '0'));
  EXPECT_EQ(KorIntSHA_256("x", -1, words), E_INVALIDARG);
}

}  // namespace
