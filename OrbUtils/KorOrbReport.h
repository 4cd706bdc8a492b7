// KorOrbReport: the report of one URL check (filled by the vault site that checks the URLs). The library
// reads the native path of the file holding the URL's stream and otherwise copies and compares reports.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbReport {
 public:
  // Empty texts, Flag 1.
  KorOrbReport() = default;
  KorOrbReport(const KorOrbReport&) = default;
  KorOrbReport& operator=(const KorOrbReport&) = default;
  KorOrbReport(KorOrbReport&&) noexcept = default;
  KorOrbReport& operator=(KorOrbReport&&) noexcept = default;
  ~KorOrbReport() = default;

  // True when Flag, _streamPath and SecondText are all equal.
  bool operator==(const KorOrbReport& other) const;
  bool operator!=(const KorOrbReport& other) const { return !(*this == other); }

  KorUnicodeString _streamPath;  // native path of the file that holds the URL's stream
  KorUnicodeString SecondText;
  unsigned char Flag = 1;
};
