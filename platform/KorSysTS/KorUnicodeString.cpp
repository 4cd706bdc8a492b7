/*
 * Converts text between UTF-8, UTF-16 and native bytes, and implements the string's searches,
 * edits and hash over its code units. Decoding passes each code point from DecodeUtf8 to
 * AppendUtf16; the way back joins surrogate pairs and hands the result to AppendUtf8. Each
 * conversion first copies the leading ASCII run directly. Escaped bytes travel as lone low
 * surrogates, which the native conversion restores and the readable one replaces.
 */
#include "platform/KorSysTS/KorUnicodeString.h"

// xxHash is used header-only (inlined here), so the library loads no further shared library for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {
constexpr char16_t kReplacement = 0xFFFD;
// A byte that is not part of well-formed UTF-8 is carried as the lone low surrogate U+DC00 + byte
// (U+DC80..U+DCFF, as Python's "surrogateescape"), so that native names survive the trip to UTF-16.
constexpr char16_t kEscapeBase = 0xDC00;

char32_t Escaped(unsigned char byte) {
  return kEscapeBase + byte;
}

// U+20AC, for example, gives E2 82 AC. Callers must resolve surrogates first, since one passed
// here would be encoded as three bytes.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// U+1F600 leaves 0xF600 after the subtraction and gives D83D DE00. An escape from DecodeUtf8 lies
// below 0x10000 and passes through as one unit.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. An ill-formed byte yields its escape and is consumed
// alone.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = (b0 >= 0xC2 && b0 <= 0xDF)   ? 1
              : (b0 >= 0xE0 && b0 <= 0xEF) ? 2
              : (b0 >= 0xF0 && b0 <= 0xF4) ? 3
                                           : -1;
  // The sign is tested before the cast to an unsigned type. A sequence cut short by the end of the
  // text escapes its lead byte; later calls handle the rest.
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return Escaped(byte(i++));
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
  // continuation bytes.
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = byte(i + k);
    // Only the lead byte is consumed, so E2 41 42 gives U+DCE2 and then "AB".
    if ((b & 0xC0) != 0x80) return Escaped(byte(i++));
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms and encoded surrogates. Without the surrogate test, ED B2 80 would
  // decode to U+DC80, the unit that stands for the single byte 80.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Escaped(byte(i++));
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}
}  // namespace

std::u16string KorUtf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for the whole result, as no sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;  // ASCII: one unit a byte
  out.assign(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(i));
  while (i < utf8.size()) AppendUtf16(out, DecodeUtf8(utf8, i));
  return out;
}

namespace {

// Appends the leading units of `s` in lowest..0x7F (ASCII, one byte each) to `out`; answers their count.
std::size_t AppendAsciiRun(std::u16string_view s, char16_t lowest, std::string& out) {
  std::size_t n = 0;
  while (n < s.size() && s[n] < 0x80 && s[n] >= lowest) ++n;
  const std::size_t at = out.size();
  out.resize(at + n);
  for (std::size_t k = 0; k < n; ++k) out[at + k] = static_cast<char>(s[k]);
  return n;
}

}  // namespace

std::string KorUtf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = AppendAsciiRun(s, 0, out); i < s.size(); ++i) {
    char32_t u = s[i];
    // The pair test comes first, so the next branch sees only unpaired surrogates. D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
    }
    AppendUtf8(out, u);
  }
  return out;
}

bool KorAppendUtf16AsNative(std::u16string_view s, std::string& native) {
  const std::size_t before = native.size();
  native.reserve(before + s.size());
  // Starting from 1 stops the fast copy at a NUL, which the loop then refuses.
  for (std::size_t i = AppendAsciiRun(s, 1, native); i < s.size(); ++i) {
    char32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
      // Written raw, because AppendUtf8 would turn the escape into three bytes.
      native += static_cast<char>(u - kEscapeBase);
      continue;
    } else if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) {
      // Drops whatever this call has appended, including the ASCII run.
      native.resize(before);
      return false;
    }
    AppendUtf8(native, u);
  }
  return true;
}

bool KorUtf16ToNative(std::u16string_view s, std::string& native) {
  // Builds in a local string, so a failure leaves the caller's text alone and a success replaces
  // it.
  std::string out;
  if (!KorAppendUtf16AsNative(s, out)) return false;
  native = std::move(out);
  return true;
}

KorUnicodeString::KorUnicodeString(const char* utf8)
    : units_(utf8 ? KorUtf8ToUtf16(utf8) : std::u16string()) {}
KorUnicodeString::KorUnicodeString(const std::string& utf8) : units_(KorUtf8ToUtf16(utf8)) {}
KorUnicodeString::KorUnicodeString(std::string_view utf8) : units_(KorUtf8ToUtf16(utf8)) {}
// Takes exactly `count` units, embedded zeros included; a null pointer or a count below 1 gives an
// empty string.
KorUnicodeString::KorUnicodeString(const char16_t* units, int count)
    : units_(units && count > 0 ? std::u16string(units, static_cast<std::size_t>(count)) : std::u16string()) {
}
KorUnicodeString::KorUnicodeString(const char16_t* zeroTerminated)
    : units_(zeroTerminated ? std::u16string(zeroTerminated) : std::u16string()) {}

std::string KorUnicodeString::ConvertToChar() const {
  return KorUtf16ToUtf8(units_);
}

bool KorUnicodeString::ToNative(std::string& native) const {
  return KorUtf16ToNative(units_, native);
}

unsigned int KorUnicodeString::ComputeHashKey() const {
  // The length is in bytes. Strings equal under == have the same units and so the same hash, as
  // hash containers require.
  const XXH64_hash_t h = XXH3_64bits(units_.data(), units_.size() * sizeof(char16_t));
  return static_cast<unsigned int>(h ^ (h >> 32));
}

int KorUnicodeString::SearchSubString(const KorUnicodeString& sub, int from) const {
  // A start equal to the length is allowed, so an empty `sub` can be found at the very end.
  if (from < 0 || from > GetLengthInChar()) return -1;
  std::size_t pos = units_.find(sub.units_, static_cast<std::size_t>(from));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int KorUnicodeString::SearchSubStringBackward(const KorUnicodeString& sub) const {
  // An empty `sub` answers the length of the string.
  std::size_t pos = units_.rfind(sub.units_);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int KorUnicodeString::SearchChar(char16_t c, int from) const {
  if (from < 0 || from > GetLengthInChar()) return -1;
  std::size_t pos = units_.find(c, static_cast<std::size_t>(from));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int KorUnicodeString::SearchCharBackward(char16_t c) const {
  std::size_t pos = units_.rfind(c);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

KorUnicodeString KorUnicodeString::SubString(int start, int count) const {
  int n = GetLengthInChar();
  if (start < 0) start = 0;
  if (start >= n) return KorUnicodeString();
  int avail = n - start;
  // A negative start was moved to 0 without shortening `count`: SubString(-2, 3) of "abcd" gives
  // "abc".
  if (count < 0 || count > avail) count = avail;
  return KorUnicodeString(units_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

int KorUnicodeString::ReplaceAll(const KorUnicodeString& from, const KorUnicodeString& to) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (from.units_.empty()) return 0;
  int count = 0;
  std::size_t pos = 0;
  while ((pos = units_.find(from.units_, pos)) != std::u16string::npos) {
    units_.replace(pos, from.units_.size(), to.units_);
    // Resumes after the inserted text, so replacing "a" by "aa" in "aba" ends with "aabaa" and
    // answers 2.
    pos += to.units_.size();
    ++count;
  }
  return count;
}

int KorUnicodeString::ReplaceAll(char16_t from, char16_t to) {
  int count = 0;
  for (char16_t& u : units_) {
    if (u == from) {
      u = to;
      ++count;
    }
  }
  return count;
}

KorUnicodeString KorUnicodeString::ToLowerAscii() const {
  std::u16string out = units_;
  for (char16_t& u : out) {
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
  }
  return KorUnicodeString(std::move(out));
}

KorUnicodeString KorUnicodeString::ToUpperAscii() const {
  std::u16string out = units_;
  for (char16_t& u : out) {
    if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - u'a' + u'A');
  }
  return KorUnicodeString(std::move(out));
}

bool KorUnicodeString::EqualsIgnoreCaseAscii(const KorUnicodeString& other) const {
  // Compares lowered copies, so non-ASCII letters that differ in case stay different.
  return ToLowerAscii().units_ == other.ToLowerAscii().units_;
}

std::ostream& operator<<(std::ostream& os, const KorUnicodeString& s) {
  return os << s.ConvertToChar();
}
