// Fuzzes the UTF-8 <-> UTF-16 conversions of KorUnicodeString.
//
// The input is read twice: as UTF-8 bytes, and as UTF-16 code units (byte pairs, low byte first).
// Checked against a validator written here from the well-formed byte sequences of UTF-8:
// - any bytes become well-formed UTF-16 with no more units than bytes; well-formed UTF-8 round-trips
//   to the same bytes; ill-formed bytes only add U+FFFD (converting the result back and forth again
//   changes nothing);
// - any code units become well-formed UTF-8; well-formed UTF-16 round-trips exactly, and a lone
//   surrogate comes back as U+FFFD and nothing else changes;
// - the KorUnicodeString constructors and ConvertToChar agree with the free conversions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/KorSysTS/KorUnicodeString.h"

namespace {

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x00; };
  const unsigned char b0 = at(0);
  if (b0 < 0x80) return 1;
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t length = 0;
  if (InRange(b0, 0xC2, 0xDF)) length = 2;
  if (InRange(b0, 0xE0, 0xEF)) length = 3;
  if (InRange(b0, 0xF0, 0xF4)) length = 4;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (length == 0 || !InRange(at(1), lo, hi)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!InRange(at(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

bool IsWellFormedUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// `units` with every surrogate that is not part of a pair replaced by U+FFFD.
std::u16string Repaired(const std::u16string& units) {
  std::u16string out = units;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsHigh(out[i]) && i + 1 < out.size() && IsLow(out[i + 1])) {
      ++i;
    } else if (IsHigh(out[i]) || IsLow(out[i])) {
      out[i] = 0xFFFD;
    }
  }
  return out;
}

void CheckFromUtf8(std::string_view bytes) {
  const std::u16string units = KorUtf8ToUtf16(bytes);
  KOR_FUZZ_CHECK(units.size() <= bytes.size());
  KOR_FUZZ_CHECK(Repaired(units) == units);
  const std::string back = KorUtf16ToUtf8(units);
  KOR_FUZZ_CHECK(IsWellFormedUtf8(back));
  if (IsWellFormedUtf8(bytes)) {
    KOR_FUZZ_CHECK(back == bytes);
  } else {
    KOR_FUZZ_CHECK(units.find(char16_t{0xFFFD}) != std::u16string::npos);
  }
  KOR_FUZZ_CHECK(KorUtf8ToUtf16(back) == units);

  // Each well-formed sequence of the input is kept: the U+FFFD-free parts decode to the same text as
  // the input with its ill-formed bytes dropped.
  std::string kept;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = SequenceLength(bytes, i);
    if (n == 0) {
      ++i;
      continue;
    }
    kept.append(bytes.substr(i, n));
    i += n;
  }
  std::u16string withoutReplacement;
  for (char16_t u : units) {
    if (u != 0xFFFD) withoutReplacement.push_back(u);
  }
  std::u16string keptUnits;
  for (char16_t u : KorUtf8ToUtf16(kept)) {
    if (u != 0xFFFD) keptUnits.push_back(u);
  }
  KOR_FUZZ_CHECK(withoutReplacement == keptUnits);

  // The string constructors agree; the zero-terminated one stops at the first zero byte.
  const std::string owned(bytes);
  KOR_FUZZ_CHECK(KorUnicodeString(owned).Units() == units);
  KOR_FUZZ_CHECK(KorUnicodeString(bytes).Units() == units);
  KOR_FUZZ_CHECK(KorUnicodeString(owned.c_str()).Units() ==
                 KorUtf8ToUtf16(bytes.substr(0, bytes.find('\0'))));
  KOR_FUZZ_CHECK(KorUnicodeString(owned).ConvertToChar() == back);
}

void CheckFromUtf16(const std::u16string& units) {
  const std::string bytes = KorUtf16ToUtf8(units);
  KOR_FUZZ_CHECK(IsWellFormedUtf8(bytes));
  KOR_FUZZ_CHECK(bytes.size() <= 3 * units.size());
  KOR_FUZZ_CHECK(KorUtf8ToUtf16(bytes) == Repaired(units));
  KOR_FUZZ_CHECK(KorUnicodeString(units).ConvertToChar() == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckFromUtf8(bytes);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  CheckFromUtf16(units);
  return 0;
}
