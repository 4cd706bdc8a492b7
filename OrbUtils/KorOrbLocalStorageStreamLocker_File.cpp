// The lock table file "lstorinfo.log": reading both versions, writing version 2, and the digests that
// name the entries of version 1.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkFS.h"
#include "platform/KorArk/KorWArkBinaryStream.h"
#include "platform/KorSysTS/KorIntSHA_256.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorEnv.h"

namespace {

// Reads a count of the file: a failed read answers its code, a negative count STG_E_READFAULT.
HRESULT ReadCount(KorWArkBinaryStream& in, std::int32_t& count) {
  // Only the sign is checked: the bytes FF FF FF FF give -1 and are refused here, while a positive
  // count that is too large passes and is stopped by the first read beyond the end of the file.
  HRESULT hr = in.ReadInt(count);
  if (SUCCEEDED(hr) && count < 0) hr = STG_E_READFAULT;
  return hr;
}

}  // namespace

HRESULT KorOrbLocalStorageStreamLocker::ReadLockTable(const KorUnicodeString& file, KorRuxLSharedLockTable* table) {
  if (traceLockTable_) {
    TraceFileAndTime("\nDump LS lock table from %s\n", file);
  }
  KorWArkBinaryStream in;
  if (HRESULT hr = in.BindToFile(file, "rb"); FAILED(hr)) {
    if (traceLockTable_) Trace(traceStream_, "\n");
    return hr;
  }
  // Byte order and mode must be set before the first ReadInt and must match those of
  // WriteLockTable. Read in the opposite order, version 2 would arrive as 33554432 and be refused
  // below.
  in.SetEndianness(KorArkLittleEndian);
  in.SetCompatibilityMode(KorArkCompatibilityMode1);
  std::int32_t version = 0;
  HRESULT hr = in.ReadInt(version);
  if (traceLockTable_) Trace(traceStream_, "  [table version %d]\n", version);
  if (FAILED(hr)) return hr;
  if (version < 1 || version > 2) return E_UNEXPECTED;
  KorOrbLocalStreamIdMap digests;
  // A digest cannot be turned back into a URL, so version 1 needs the map of the folder before its
  // first entry. For version 2 the map stays empty and is not consulted.
  if (version == 1) {
    if (hr = MapLocalUrlsToV1LockIds(file, digests); FAILED(hr)) {
      Trace(traceStream_, " error mapping local urls to V1 lockids (%s)\n", file.ConvertToChar().c_str());
      return hr;
    }
  }
  return ReadEntries(in, version, digests, file, table);
}

HRESULT KorOrbLocalStorageStreamLocker::ReadEntries(KorWArkBinaryStream& in, int version,
                                                    const KorOrbLocalStreamIdMap& digests,
                                                    const KorUnicodeString& file, KorRuxLSharedLockTable* table) {
  std::int32_t count = 0;
  if (HRESULT hr = ReadCount(in, count); FAILED(hr)) return hr;
  for (std::int32_t i = 0; i < count; ++i) {  // every read is bounded by the file: no count is trusted
    KorOrbUrl url;
    // The set is new for each entry because ReadEntry only inserts into it; a shared one would
    // carry the locks of one entry into the next.
    KorOrbLocalStorageLockSet locks;
    if (HRESULT hr = ReadEntry(in, version, digests, file, url, locks); FAILED(hr)) return hr;
    // An entry is put only once it has been read whole, so a file cut inside its third entry
    // leaves two complete entries and no partial lock set.
    table->entries.Put(url, std::move(locks));
  }
  return S_OK;
}

HRESULT KorOrbLocalStorageStreamLocker::ReadEntry(KorWArkBinaryStream& in, int version,
                                                  const KorOrbLocalStreamIdMap& digests,
                                                  const KorUnicodeString& file, KorOrbUrl& url,
                                                  KorOrbLocalStorageLockSet& locks) {
  KorOrbLocalStreamId digest;
  KorArkKeyString protocol, site;
  KorUnicodeString identifier;
  if (version == 1) {
    // The result is not tested here: a failure stays in the stream and comes out of ReadCount
    // below.
    in.ReadBytes(digest.bytes.data(), KorOrbLocalStreamId::kSize);
  } else {  // the stream keeps the first failure: the reads after it answer it too
    in.ReadKeyString(protocol);
    in.ReadKeyString(site);
    in.ReadString(identifier, 0);
  }
  std::int32_t lockCount = 0;
  if (HRESULT hr = ReadCount(in, lockCount); FAILED(hr)) return hr;
  for (std::int32_t k = 0; k < lockCount; ++k) {
    KorUuid component, context;
    in.ReadUuid(component);
    // Testing the second read covers the first too, as the stream keeps its first failure. The
    // test in each round ends the loop at the end of the file, even when `lockCount` promises far
    // more locks.
    if (HRESULT hr = in.ReadUuid(context); FAILED(hr)) return hr;
    locks.Insert(KorOrbLocalStorageLockId(component, context));
  }
  if (version == 2) {
    url = KorOrbUrl(protocol, site, identifier);
    return S_OK;
  }
  // The lookup follows the locks because the digest alone is enough to read past the entry. A miss
  // ends the whole read, not just this entry, since ReadEntries returns on the first failure.
  const KorOrbUrl* found = digests.Find(digest);
  if (found == nullptr || !found->IsSet()) {
    if (traceLockTable_) Trace(traceStream_, " failed locating current Url from V1 lockid (%s)\n", file.ConvertToChar().c_str());
    return E_UNEXPECTED;
  }
  url = *found;
  return S_OK;
}

HRESULT KorOrbLocalStorageStreamLocker::WriteLockTable(const KorUnicodeString& file, KorRuxLSharedLockTable* table,
                                                       unsigned char resetModified) {
  KorUnicodeString utc;
  // Only the UTC text appended to `utc` is used, in the trace lines below; the local time returned
  // is dropped.
  if (traceLockTable_) GetCurrentTimes(utc);
  if (table->entries.IsEmpty()) {
    KorArkFilePath path(file);
    // A file that stays would bring its locks back at the next read: a failure, the table still modified.
    const HRESULT deleted = path.Exists() ? path.Delete() : S_OK;
    // ENOENT counts as success: the file may vanish between Exists and Delete, and its absence is
    // what is wanted.
    if (FAILED(deleted) && deleted != KorHResultFromErrno(ENOENT)) return deleted;
    if (traceLockTable_) {
      Trace(stderr, " [utc %s] Empty LocalStorage lock table. Lock file %s deleted.\n", utc.ConvertToChar().c_str(),
            file.ConvertToChar().c_str());
    }
    if (resetModified) table->modified = 0;
    return S_FALSE;
  }
  if (traceLockTable_) {
    Trace(stderr, " [utc %s] Writing LocalStorage lock table to %s\n", utc.ConvertToChar().c_str(), file.ConvertToChar().c_str());
  }
  // The table is encoded completely in memory first, so a failure while encoding returns before
  // ReplaceLockFile touches the file.
  KorWArkBinaryStream out;
  out.BindToMemory();
  out.SetEndianness(KorArkLittleEndian);
  out.SetCompatibilityMode(KorArkCompatibilityMode1);
  out.WriteInt(2);
  // The count is at least 1 here, as an empty table has returned above. One entry with one lock
  // gives int 2, int 1, the three strings, int 1 and 32 bytes of UUIDs.
  if (HRESULT hr = out.WriteInt(table->entries.Size()); FAILED(hr)) return hr;
  // Protocol, site, identifier and locks must keep the order in which ReadEntry takes them; a
  // change here needs the same change there.
  for (const auto& [url, locks] : table->entries) {
    out.WriteKeyString(url.GetProtocolKeyString());
    out.WriteKeyString(KorArkKeyString(url.GetSite()));
    if (HRESULT hr = out.WriteString(url.GetIdentifier(), 0); FAILED(hr)) return hr;
    if (HRESULT hr = WriteLockSet(out, locks); FAILED(hr)) return hr;
  }
  const HRESULT hr = ReplaceLockFile(file, out);
  // After a failed replacement the table stays modified, so a later StreamToLockFile writes it
  // again.
  if (resetModified && SUCCEEDED(hr)) table->modified = 0;
  return hr;
}

HRESULT KorOrbLocalStorageStreamLocker::WriteLockSet(KorWArkBinaryStream& out, const KorOrbLocalStorageLockSet& locks) {
  if (HRESULT hr = out.WriteInt(locks.Size()); FAILED(hr)) return hr;
  // An empty set is reported but not refused: its count 0 is already written, and ReadEntry gives
  // the entry back without locks.
  if (locks.IsEmpty()) Trace(stderr, "LocalStorage ID locked by nothing but still in table !\n");
  for (const KorOrbLocalStorageLockId& lock : locks) {
    out.WriteUuid(lock.componentPhysicalId);
    out.WriteUuid(lock.contextId);
  }
  // The UUID writes in the loop are not tested one by one; a failure among them is answered here.
  return out.GetResult();
}

HRESULT KorOrbLocalStorageStreamLocker::ReplaceLockFile(const KorUnicodeString& file, KorWArkBinaryStream& bytes) {
  const unsigned char* data = nullptr;
  std::uint64_t size = 0;
  // The flush comes before the buffer is fetched, so that the bytes handed on are complete.
  HRESULT hr = bytes.Flush();
  if (SUCCEEDED(hr)) hr = bytes.GetMemoryBuffer(&data, &size);
  if (FAILED(hr)) return hr;
  KorAtomicFile::Options options;
  options.durability = KorAtomicFile::Durability::kAlways;  // a written table is on disk
  options.syncFolder = true;
  return KorWriteFileAtomically(file.ConvertToChar(), data, static_cast<std::size_t>(size), options);
}

HRESULT KorOrbLocalStorageStreamLocker::MapLocalUrlsToV1LockIds(const KorUnicodeString& file,
                                                               KorOrbLocalStreamIdMap& map) {
  if (file.IsEmpty()) return E_UNEXPECTED;
  // Digests from an earlier call are dropped, so the map describes this folder alone; with an
  // empty `file` the map is left as it was.
  map.Clear();
  KorArkFS::DirectoryReader reader(KorArkFilePath(file).GetFolder(),
                                   KorArkFS::DirectoryReader::kFiles | KorArkFS::DirectoryReader::kFullPaths);
  reader.SelectExtension("fd", 0);
  std::vector<KorArkFilePath> entries;
  reader.Read(&entries);  // an unreadable folder gives no entry: the digests then find nothing
  const bool rebase = v1UpdateInProgress_ && IsMigrationTest();
  HRESULT result = S_OK;
  for (const KorArkFilePath& entry : entries) {
    KorOrbUrl url;
    result = KorOrbUrlUtils::FromNativeFilePathToUrl(entry.ToUnicodeString(), url);
    // A file whose path gives no URL is left out of the map; if a version 1 entry names it,
    // ReadEntry finds no match for the digest.
    if (FAILED(result)) continue;
    if (!rebase) {
      map.Put(ComputeLocalStreamId(url), url);
      continue;
    }
    KorOrbUrl rebased;
    // Unlike a failed conversion, a failed rebasing ends the call at once; the map keeps the pairs
    // put so far.
    if (HRESULT hr = UpdateTmpTestPath(entry.ToUnicodeString(), BrixTmpAtLsCreation(), rebased); FAILED(hr)) {
      return hr;
    }
    // The key comes from the rebased URL but the value is the present one, so a matching digest
    // leads to the file where it lies now.
    map.Put(ComputeLocalStreamId(rebased), url);
  }
  return result;
}

KorOrbLocalStreamId KorOrbLocalStorageStreamLocker::ComputeLocalStreamId(const KorOrbUrl& url) {
  // The whole UTF-8 text is hashed (its length in bytes, not in UTF-16 units, which would leave the
  // last bytes of a non-ASCII identifier out).
  const std::string text = url.GetIdentifier().ConvertToChar();
  // Eight words of 4 bytes fill the 32 bytes of the id. They are copied as they lie in memory,
  // with no byte order conversion; another layout would no longer match the digests in existing
  // version 1 files.
  std::uint32_t words[8];
  KorIntSHA_256(text.data(), static_cast<int>(text.size()), words);
  KorOrbLocalStreamId id;
  std::memcpy(id.bytes.data(), words, sizeof words);
  return id;
}
