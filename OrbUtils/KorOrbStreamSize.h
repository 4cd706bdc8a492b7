// KorOrbStreamSize: the size of one URL's stream, a reference-counted record (KorBaseUnknown). It holds
// the URL, the size in bytes, an attribute byte that vault sites give their own meaning, and the URL's
// hash taken at construction. Tables of sizes (KorOrbStreamSizes) find records through the static
// Hash and Compare callbacks.
#pragma once

#include <cstdint>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbStreamSize : public KorBaseUnknown {
 public:
  // Size given in kilobytes (stored as kilobytes * 1024 bytes); attribute 0.
  KorOrbStreamSize(const KorOrbUrl& url, unsigned int kilobytes);
  KorOrbStreamSize(std::int64_t bytes, const KorOrbUrl& url, unsigned char attribute);
  // Copies all four fields; the copy is a new object with a reference count of its own.
  KorOrbStreamSize(const KorOrbStreamSize& other);
  KorOrbStreamSize& operator=(const KorOrbStreamSize& other);
  ~KorOrbStreamSize() override;

  // The size in whole kilobytes, rounded up.
  void GetSize(unsigned int& kilobytes) const;
  // The size in bytes, and the attribute when `attribute` is not null.
  void GetSizeByte(std::int64_t& bytes, unsigned char* attribute) const;
  void GetUrl(KorOrbUrl& url) const;

  // Hash-table callbacks over KorOrbStreamSize records. Hash: the record's URL hash, 0 for null.
  // Compare: 1 when both records are non-null, their URL hashes are equal and their URLs are equal
  // (KorOrbUrl::operator==), else 0; an equality test, not an order.
  static unsigned int Hash(void* record);
  static int Compare(void* a, void* b);

 private:
  KorOrbUrl m_url;
  std::int64_t m_size = 0;
  unsigned char m_attribute = 0;
  unsigned int m_urlHash = 0;
};
