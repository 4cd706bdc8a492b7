/*
 * Builds prefix, suffix and position tests and marker-based extraction on the substring searches
 * of the string class. Each function compares the found position with the one it needs, and a
 * negative position means not found.
 */
#include "OrbUtils/KorOrbUnicodeStringServices.h"

unsigned char KorOrbUnicodeStringServices::KorUnicodeString_StartsWith(const KorUnicodeString& text,
                                                                       const KorUnicodeString& prefix) {
  // A first match further on gives 0 as well.
  return text.SearchSubString(prefix, 0) == 0 ? 1 : 0;
}

unsigned char KorOrbUnicodeStringServices::KorUnicodeString_EndsWith(const KorUnicodeString& text,
                                                                     const KorUnicodeString& suffix) {
  // A "not found" answer (-1) must not pass for a match when the suffix is one unit longer than the text.
  const int last = text.SearchSubStringBackward(suffix);
  // For "a.txt" and ".txt" the last match is at 1 and 5 - 4 = 1, so the answer is 1.
  return (last >= 0 && last == text.GetLengthInChar() - suffix.GetLengthInChar()) ? 1 : 0;
}

unsigned char KorOrbUnicodeStringServices::KorUnicodeString_IsStringAt(const KorUnicodeString& text,
                                                                       const KorUnicodeString& sub,
                                                                       int position) {
  // Without this test, position -1 would equal the -1 of a failed search and pass for a match.
  if (position < 0) return 0;
  return text.SearchSubString(sub, position) == position ? 1 : 0;
}

HRESULT KorOrbUnicodeStringServices::KorUnicodeString_ExtractString(const KorUnicodeString& text,
                                                                    const KorUnicodeString& begin,
                                                                    const KorUnicodeString& end,
                                                                    KorUnicodeString& out) {
  const int b = text.SearchSubString(begin, 0);
  if (b < 0) return E_FAIL;
  // Searching behind the begin marker lets both markers be the same: "x'ab'y" with "'" twice gives
  // b = 1, s = 2, e = 4 and "ab".
  const int s = b + begin.GetLengthInChar();
  const int e = text.SearchSubString(end, s);
  if (e < 0) return E_FAIL;
  if (e - s < 1) return E_FAIL;
  out = text.SubString(s, e - s);
  return S_OK;
}

HRESULT KorOrbUnicodeStringServices::KorUnicodeString_ExtractString(const KorUnicodeString& text,
                                                                    const KorUnicodeString& end,
                                                                    KorUnicodeString& out) {
  // Starting at 1 skips a leading marker: "/a/b" with "/" gives e = 2 and "/a".
  const int e = text.SearchSubString(end, 1);
  if (e < 1) return E_FAIL;
  out = text.SubString(0, e);
  return S_OK;
}
