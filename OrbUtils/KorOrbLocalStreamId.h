// KorOrbLocalStreamId: the 32-byte name that older ("version 1") lock table files give a local file: the
// SHA-256 digest of the file URL's identifier (KorOrbLocalStorageStreamLocker::ComputeLocalStreamId).
// Hashed as hashpjv over the 32 bytes; ordered by the Base64 texts of the bytes.
#pragma once

#include <array>
#include <string>

#include "platform/KorArk/KorArkCollecManager.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorOrbLocalStreamId {
  static constexpr int kSize = 32;

  std::array<unsigned char, kSize> bytes{};

  unsigned int Hash() const;
  // The Base64 text of the bytes (KorArk::BytesToBase64Here), or "INVALID_UUID" when it cannot be made.
  std::string ToBase64() const;
  // Negative, 0 or positive as the Base64 texts compare (byte order of the texts).
  int Compare(const KorOrbLocalStreamId& other) const;

  friend bool operator==(const KorOrbLocalStreamId&, const KorOrbLocalStreamId&) = default;
};
