// KorOrbUnicodeStringServices: static tests and extractions on strings used by the URL utilities and
// the registry. Positions count UTF-16 code units from 0.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbUnicodeStringServices {
 public:
  KorOrbUnicodeStringServices() = delete;

  // 1 when `text` begins with `prefix`.
  static unsigned char KorUnicodeString_StartsWith(const KorUnicodeString& text,
                                                   const KorUnicodeString& prefix);
  // 1 when `text` ends with `suffix` (0 when the suffix is longer than the text).
  static unsigned char KorUnicodeString_EndsWith(const KorUnicodeString& text,
                                                 const KorUnicodeString& suffix);
  // 1 when `sub` occurs in `text` at `position` (0 for a position outside the text).
  static unsigned char KorUnicodeString_IsStringAt(const KorUnicodeString& text, const KorUnicodeString& sub,
                                                   int position);

  // S_OK with `out` = the text strictly between the first `begin` marker and the first `end` marker
  // after it. E_FAIL when either marker is missing or nothing lies between them; `out` is then
  // unchanged.
  static HRESULT KorUnicodeString_ExtractString(const KorUnicodeString& text, const KorUnicodeString& begin,
                                                const KorUnicodeString& end, KorUnicodeString& out);
  // S_OK with `out` = the text before the first `end` marker found at position 1 or later (a marker at
  // position 0 is skipped, so `out` is never empty). E_FAIL when there is none; `out` is then unchanged.
  static HRESULT KorUnicodeString_ExtractString(const KorUnicodeString& text, const KorUnicodeString& end,
                                                KorUnicodeString& out);
};
