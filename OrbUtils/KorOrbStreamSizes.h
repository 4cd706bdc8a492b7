// KorOrbStreamSizes: a table of stream sizes, at most one record per URL, kept in insertion order. The
// table holds one reference on each record it contains. Not thread-safe: one thread at a time.
#pragma once

#include <cstdint>

#include "OrbUtils/KorOrbStreamSize.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorSysSimpleHashTable.h"

class KOR_ORB_API KorOrbStreamSizes {
 public:
  KorOrbStreamSizes();
  KorOrbStreamSizes(const KorOrbStreamSizes&) = delete;
  KorOrbStreamSizes& operator=(const KorOrbStreamSizes&) = delete;
  // Releases every record.
  virtual ~KorOrbStreamSizes();

  // S_OK: inserted; the table takes over the caller's reference. E_FAIL: the table already holds a
  // record of that URL; E_INVALIDARG: `size` is null. On failure the caller keeps its reference.
  HRESULT PutStreamSize(KorOrbStreamSize* size);
  // Inserts every record of `other`, in its order, each with a reference of the table's own. Stops at
  // the first record refused (its URL is already here) and answers E_FAIL; the records inserted before
  // it stay. S_OK otherwise, also for an empty `other`.
  HRESULT AddStreamSizes(KorOrbStreamSizes& other);

  // S_OK with the size in kilobytes rounded up; S_FALSE when the URL is absent (kilobytes untouched).
  HRESULT GetStreamSize(const KorOrbUrl& url, unsigned int& kilobytes) const;
  // By position from 0 in insertion order: E_INVALIDARG when position >= Size(); E_FAIL for an empty
  // slot; else S_OK with the URL and the size in kilobytes (both untouched on failure).
  HRESULT GetStreamSize(unsigned int position, KorOrbUrl& url, unsigned int& kilobytes) const;
  // S_OK with the size in bytes (and the attribute when the pointer is not null); S_FALSE when the URL
  // is absent (outputs untouched).
  HRESULT GetStreamSizeByte(const KorOrbUrl& url, std::int64_t& bytes, unsigned char* attribute) const;

  // The record at `position` with one more reference for the caller; null when position >= Size().
  KorOrbStreamSize* operator[](unsigned int position) const;
  unsigned int Size() const;
  // Releases every record and empties the table.
  void Clear();

 private:
  KorOrbStreamSize* Find(const KorOrbUrl& url) const;
  KorOrbStreamSize* At(unsigned int position) const;

  KorSysSimpleHashTable m_table;
};
