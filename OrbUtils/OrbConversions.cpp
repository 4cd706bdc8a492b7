/*
 * Independent, stateless conversions of sizes, URL lists and UUIDs into plain values.
 */
#include "OrbUtils/OrbConversions.h"

#include "OrbUtils/KorListPtrKorOrbUrl.h"

namespace Orb {

std::int64_t Kbyte2Byte(unsigned int kilobytes) {
  // Widened before shifting, because 4194304 kilobytes already needs 33 bits.
  return static_cast<std::int64_t>(kilobytes) << 10;
}

unsigned int Byte2Kbyte(std::int64_t bytes) {
  if (bytes <= 0) return 0;
  // Adding 1023 before dividing could overflow near the 64-bit maximum.
  std::int64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  return kilobytes > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<unsigned int>(kilobytes);
}

KorArkArray<KorOrbUrl> Sys2Ark_Urls(const KorListPtrKorOrbUrl& urls) {
  KorArkArray<KorOrbUrl> out;
  out.Reserve(urls.Size());
  for (int position = 1; position <= urls.Size(); ++position) {
    // Each skipped null moves later URLs down one index relative to the list.
    if (const KorOrbUrl* url = urls[position]) out.Append(*url);
  }
  return out;
}

KorUnicodeString Uuid2Ucs(const KorUuid& uuid) {
  return uuid.UUID_to_chaine(36);
}

}  // namespace Orb
