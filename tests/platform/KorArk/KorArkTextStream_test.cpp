/*
 * Writes values of many types into the text stream and compares the collected text. A table pairs
 * each value with its exact output, and a second test chains several pieces and then clears the
 * stream. The result depends on the C++ type as well as on the bits, which the table shows with
 * signed, unsigned and character types.
 */
#include "platform/KorArk/KorArkTextStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/sysbase0/KorResult.h"

namespace {

// Holds the write as a function, so values of unrelated types fit in one table.
struct FormatCase {
  const char* label;
  std::function<void(KorArkTextStream&)> write;
  std::string expected;
};

TEST(KorArkTextStream, WritesEachKindOfValue) {
  // E_PENDING and the unsigned 0x8000000A have the same bits, but the signed type prints
  // -2147483638 and the unsigned one 2147483658. The string with a NUL is built with an explicit
  // length of 3, because a plain literal would stop after "a".
  const FormatCase cases[] = {
      {"pending marker as result code", [](auto& s) { s << E_PENDING; }, "-2147483638"},
      {"E_FAIL", [](auto& s) { s << E_FAIL; }, "-2147467259"},
      {"S_FALSE", [](auto& s) { s << S_FALSE; }, "1"},
      {"unsigned 32-bit stays unsigned", [](auto& s) { s << std::uint32_t{0x8000000Au}; }, "2147483658"},
      {"int64 min", [](auto& s) { s << std::numeric_limits<std::int64_t>::min(); }, "-9223372036854775808"},
      {"uint64 max", [](auto& s) { s << std::numeric_limits<std::uint64_t>::max(); }, "18446744073709551615"},
      {"int8 is a number", [](auto& s) { s << std::int8_t{-5}; }, "-5"},
      {"uint8 is a number", [](auto& s) { s << std::uint8_t{200}; }, "200"},
      {"short", [](auto& s) { s << short{-300}; }, "-300"},
      {"size_t", [](auto& s) { s << std::size_t{300000}; }, "300000"},
      {"zero", [](auto& s) { s << 0; }, "0"},
      {"char is a character", [](auto& s) { s << 'x'; }, "x"},
      {"bool", [](auto& s) { s << true << '/' << false; }, "true/false"},
      {"null text", [](auto& s) { s << static_cast<const char*>(nullptr); }, "(null)"},
      {"std::string with NUL", [](auto& s) { s << std::string("a\0b", 3); }, std::string("a\0b", 3)},
      {"unicode string as UTF-8", [](auto& s) { s << KorUnicodeString("caf\xC3\xA9 \xE2\x82\xAC"); },
       "caf\xC3\xA9 \xE2\x82\xAC"},
      {"double short form", [](auto& s) { s << 1.5 << ' ' << 0.1; }, "1.5 0.1"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new stream per case keeps one value's text out of the next comparison.
    KorArkTextStream stream;
    c.write(stream);
    EXPECT_EQ(stream.str(), c.expected);
  }
}

TEST(KorArkTextStream, ChainsPiecesInOrder) {
  KorArkTextStream stream;
  HRESULT sourceOpen = S_OK;
  // 0x80070005 is 2147942405 unsigned; less 4294967296 it is -2147024891, as the text below shows.
  HRESULT targetOpen = static_cast<HRESULT>(0x80070005u);
  stream << "Source open RC = " << sourceOpen << " | Target open RC = " << targetOpen
         << " | CopyILBtoILB_internal RC = " << E_PENDING;
  EXPECT_EQ(stream.str(),
            "Source open RC = 0 | Target open RC = -2147024891 | CopyILBtoILB_internal RC = -2147483638");
  // Without this the new piece would follow the old text.
  stream.Clear();
  stream << "x";
  EXPECT_EQ(stream.str(), "x");
}

}  // namespace
