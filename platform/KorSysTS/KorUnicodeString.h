// KorUnicodeString: a UTF-16 string value. Built from UTF-8 text (the narrow text of the library) or
// from UTF-16 code units; ConvertToChar gives UTF-8 back (lone surrogates become U+FFFD).
//
// Native names are bytes, not always UTF-8. A byte of the narrow text that is not part of well-formed
// UTF-8 is kept as the lone surrogate U+DC00 + byte (U+DC80..U+DCFF, as Python's "surrogateescape"), and
// ToNative turns it back into that byte: a path round-trips byte for byte through a string, a URL and
// back to the system. ConvertToChar, for text meant to be read, shows such a byte as U+FFFD.
//
// Comparison conventions of the platform: Compare answers 2 for identical strings and 0 otherwise;
// SortCompare is the code-unit order (<0, 0, >0); ComputeHashKey is XXH3 (64 bits, xxHash 0.8, no seed)
// over the bytes of the code units as they lie in memory (little-endian on x86-64), its two halves
// combined by exclusive or into 32 bits. Hash values live in memory only: no file stores one. Searches
// count positions in code units from 0 and answer -1 when there is no occurrence.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorPrefetch.h"

class KOR_ORB_API KorUnicodeString {
 public:
  KorUnicodeString() = default;
  KorUnicodeString(const char* utf8);  // NOLINT: implicit from narrow text by design
  KorUnicodeString(const std::string& utf8);
  KorUnicodeString(std::string_view utf8);
  KorUnicodeString(const char16_t* units, int count);
  KorUnicodeString(const char16_t* zeroTerminated);
  explicit KorUnicodeString(std::u16string units) : units_(std::move(units)) {}

  // Length in UTF-16 code units.
  int GetLengthInChar() const { return static_cast<int>(units_.size()); }
  bool IsEmpty() const { return units_.empty(); }
  // The code units, zero-terminated.
  const char16_t* ConvertToWChar() const { return units_.c_str(); }
  const std::u16string& Units() const { return units_; }
  // Asks the processor to start loading the code units (see KorPrefetch.h): for a copy or a read soon to
  // come of a string whose object is already in the caches. A short text kept inside the object is on
  // the object's own lines.
  [[gnu::always_inline]] void PrefetchUnits() const noexcept { KorPrefetchBytes(units_.data(), units_.size() * sizeof(char16_t)); }
  char16_t operator[](int i) const { return units_[static_cast<std::size_t>(i)]; }

  // UTF-8 form.
  std::string ConvertToChar() const;
  // The native bytes this text stands for (a path handed to the system): see KorUtf16ToNative.
  bool ToNative(std::string& native) const;

  // 2 when identical, 0 otherwise.
  int Compare(const KorUnicodeString& other) const { return units_ == other.units_ ? 2 : 0; }
  // Code-unit order: negative, 0 or positive.
  int SortCompare(const KorUnicodeString& other) const { return units_.compare(other.units_); }
  unsigned int ComputeHashKey() const;

  // First occurrence of `sub` at or after `from`, or -1. An empty `sub` answers `from` when in range.
  int SearchSubString(const KorUnicodeString& sub, int from = 0) const;
  // Last occurrence of `sub`, or -1.
  int SearchSubStringBackward(const KorUnicodeString& sub) const;
  // First / last position of a code unit, or -1.
  int SearchChar(char16_t c, int from = 0) const;
  int SearchCharBackward(char16_t c) const;

  // `count` code units from `start` (clamped to the string; -1 means to the end).
  KorUnicodeString SubString(int start, int count = -1) const;
  // Replaces every occurrence of `from` by `to`; answers the number of replacements.
  int ReplaceAll(const KorUnicodeString& from, const KorUnicodeString& to);
  int ReplaceAll(char16_t from, char16_t to);
  // ASCII letter case changes (other characters unchanged).
  KorUnicodeString ToLowerAscii() const;
  KorUnicodeString ToUpperAscii() const;
  // Equality ignoring ASCII letter case.
  bool EqualsIgnoreCaseAscii(const KorUnicodeString& other) const;

  void Clear() { units_.clear(); }
  KorUnicodeString& Append(const KorUnicodeString& other) {
    units_ += other.units_;
    return *this;
  }
  KorUnicodeString& operator+=(const KorUnicodeString& other) { return Append(other); }
  KorUnicodeString& operator+=(char16_t c) {
    units_ += c;
    return *this;
  }
  friend KorUnicodeString operator+(KorUnicodeString a, const KorUnicodeString& b) { return a.Append(b); }

  friend bool operator==(const KorUnicodeString& a, const KorUnicodeString& b) {
    return a.units_ == b.units_;
  }
  friend bool operator!=(const KorUnicodeString& a, const KorUnicodeString& b) {
    return a.units_ != b.units_;
  }
  friend bool operator<(const KorUnicodeString& a, const KorUnicodeString& b) { return a.units_ < b.units_; }

 private:
  std::u16string units_;
};

KOR_ORB_API std::ostream& operator<<(std::ostream& os, const KorUnicodeString& s);

// UTF-8 <-> UTF-16 conversions used by the string and the file formats.
KOR_ORB_API std::u16string KorUtf8ToUtf16(std::string_view utf8);
KOR_ORB_API std::string KorUtf16ToUtf8(std::u16string_view utf16);
// The native bytes of `utf16`: UTF-8, except that U+DC80..U+DCFF give back the byte they carry. False,
// `native` unchanged, when the text holds a NUL or another lone surrogate: no native name stands for it.
KOR_ORB_API bool KorUtf16ToNative(std::u16string_view utf16, std::string& native);
// The same, appended to `native`; false, `native` unchanged, in the same cases. Pieces separated by
// ASCII characters give, appended one after the other, the bytes of their joined text.
KOR_ORB_API bool KorAppendUtf16AsNative(std::u16string_view utf16, std::string& native);

template <>
struct std::hash<KorUnicodeString> {
  std::size_t operator()(const KorUnicodeString& s) const noexcept { return s.ComputeHashKey(); }
};
