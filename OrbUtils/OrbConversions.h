// Conversions used with the transfer value records: kilobyte counts, URL lists to URL arrays, UUID text.
#pragma once

#include <cstdint>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorUuid.h"

class KorListPtrKorOrbUrl;

namespace Orb {

// kilobytes * 1024.
KOR_ORB_API std::int64_t Kbyte2Byte(unsigned int kilobytes);

// The number of whole kilobytes (1024 bytes) needed to hold `bytes`: bytes / 1024 rounded up
// (0 -> 0, 1 -> 1, 1024 -> 1, 1025 -> 2). A negative count gives 0; a count beyond what 32 bits of
// kilobytes hold gives 0xFFFFFFFF.
KOR_ORB_API unsigned int Byte2Kbyte(std::int64_t bytes);

// Copies of the non-null URLs of the list, in list order.
KOR_ORB_API KorArkArray<KorOrbUrl> Sys2Ark_Urls(const KorListPtrKorOrbUrl& urls);

// The 36-character text of the UUID.
KOR_ORB_API KorUnicodeString Uuid2Ucs(const KorUuid& uuid);

}  // namespace Orb
