// The version 1 update's own reading and writing of version 1 files, and the path rebasing of the lock
// table migration test. All of it works only in a development-stage test run (InTestRun).
#include <cstdint>
#include <memory>
#include <string>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkRegex.h"
#include "platform/KorArk/KorWArkBinaryStream.h"

namespace {

// `text` as a replacement of KorArkRegex::Sub that stands for itself ("$" doubled).
std::string Literal(const std::string& text) {
  // "a$b" becomes "a$$b"; text without "$" comes back unchanged.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '$') out += '$';
  }
  return out;
}

}  // namespace

// Checks the version, builds the map from digests to current URLs, then reads the entries. The map
// must come first, because a version 1 entry names its file by digest only and the URL cannot be
// computed back from that. Outside a test run it returns S_FALSE and reads nothing.
HRESULT KorOrbLocalStorageStreamLocker::ReadV1LockTableForUpdate(const KorUnicodeString& file,
                                                                 const KorUuid& newComponent,
                                                                 KorRuxLSharedLockTable* table) {
  if (!InTestRun()) return S_FALSE;
  if (traceLockTable_) {
    TraceFileAndTime("\nDump LS lock table from %s\n", file);
  }
  if (file.IsEmpty()) return E_UNEXPECTED;
  std::unique_ptr<KorWArkBinaryStream> in;
  if (HRESULT hr = KorWArkBinaryStream::CreateFileStream(file, "rb", &in); FAILED(hr)) {
    // Ends the line that TraceFileAndTime left open; on the normal way the version trace does so.
    if (traceLockTable_) Trace(traceStream_, "\n");
    return hr;
  }
  // WriteV1LockTable sets the same byte order; the two must agree.
  in->SetEndianness(KorArkLittleEndian);
  std::int32_t version = 0;
  in->ReadInt(version);
  if (traceLockTable_) Trace(traceStream_, "  [table version %d]\n", version);
  if (version != 1) {
    if (traceLockTable_) Trace(traceStream_, " version read (%d) is not the expected one (%d)\n", version, 1);
    return E_UNEXPECTED;
  }
  KorOrbLocalStreamIdMap digests;
  if (HRESULT hr = MapLocalUrlsToV1LockIds(file, digests); FAILED(hr)) {
    if (traceLockTable_) Trace(traceStream_, " error mapping local urls to V1 lockids (%s)\n", file.ConvertToChar().c_str());
    return hr;
  }
  return ReadV1EntriesForUpdate(*in, digests, file, newComponent, table);
}

// Reads a count, then for each entry a 32-byte digest, a lock count and that many pairs of
// component and context. Entries go into `table` as they are read, so after a failure it still
// holds the earlier ones.
HRESULT KorOrbLocalStorageStreamLocker::ReadV1EntriesForUpdate(KorWArkBinaryStream& in,
                                                               const KorOrbLocalStreamIdMap& digests,
                                                               const KorUnicodeString& file,
                                                               const KorUuid& newComponent,
                                                               KorRuxLSharedLockTable* table) {
  std::int32_t count = 0;
  HRESULT hr = in.ReadInt(count);
  if (SUCCEEDED(hr) && count < 0) hr = STG_E_READFAULT;  // bounded like the ordinary read
  if (FAILED(hr)) return hr;
  bool changed = false;
  for (std::int32_t i = 0; i < count; ++i) {
    KorOrbLocalStreamId digest;
    if (hr = in.ReadBytes(digest.bytes.data(), KorOrbLocalStreamId::kSize); FAILED(hr)) return hr;
    std::int32_t lockCount = 0;
    // An end of data here is accepted and the entries read so far count as the table, whereas a
    // digest that cannot be read is a failure.
    if (FAILED(in.ReadInt(lockCount))) break;  // the table ends here
    KorOrbLocalStorageLockSet locks;
    for (std::int32_t k = 0; k < lockCount; ++k) {
      KorUuid component, context;
      in.ReadUuid(component);
      if (FAILED(in.ReadUuid(context))) break;  // this entry's locks end here
      // A given component replaces the one read in every lock. Locks that differed only by
      // component then fall together: (A,X) and (B,X) with new component C both become (C,X),
      // which the set holds once.
      if (!newComponent.IsNull()) {
        component = newComponent;
        changed = true;
      }
      locks.Insert(KorOrbLocalStorageLockId(component, context));
    }
    const KorOrbUrl* url = digests.Find(digest);
    if (url == nullptr || !url->IsSet()) {
      if (traceLockTable_) Trace(traceStream_, " failed locating current Url from V1 lockid (%s)\n", file.ConvertToChar().c_str());
      return E_UNEXPECTED;
    }
    table->entries.Put(*url, std::move(locks));
  }
  // Merely reading does not mark the table. Only replaced components do, and without that mark
  // WriteV1LockTable would skip the writing.
  if (changed) table->modified = 1;
  return S_OK;
}

// Writes the layout that ReadV1EntriesForUpdate reads, after the version number. All of it is
// built in memory first, so an error while building leaves the file on disk alone. `table` must
// not be null.
HRESULT KorOrbLocalStorageStreamLocker::WriteV1LockTable(const KorUnicodeString& file, KorRuxLSharedLockTable* table) {
  if (!InTestRun() || !table->modified) return S_FALSE;
  if (traceLockTable_) {
    TraceFileAndTime("\nWrite LS lock table to %s\n", file);
  }
  if (file.IsEmpty()) return E_UNEXPECTED;
  KorWArkBinaryStream out;
  out.BindToMemory();
  out.SetEndianness(KorArkLittleEndian);
  // The version that ReadV1LockTableForUpdate insists on.
  out.WriteInt(1);
  if (HRESULT hr = out.WriteInt(table->entries.Size()); FAILED(hr)) return hr;
  for (const auto& [url, locks] : table->entries) {
    out.WriteBytes(ComputeLocalStreamId(url).bytes.data(), KorOrbLocalStreamId::kSize);
    if (HRESULT hr = WriteLockSet(out, locks); FAILED(hr)) return hr;
  }
  const HRESULT hr = ReplaceLockFile(file, out);
  // The mark is cleared only after the file was replaced, so a failed write is tried again at the
  // next call.
  if (SUCCEEDED(hr)) table->modified = 0;
  return hr;
}

// Puts the old temporary folder in place of the current one in `filePath` and makes a URL of the
// result. For "/t/WEX_BRIX_12/a/f" and old folder "/u/WEX_BRIX_7/x" the prefix is
// "/t/WEX_BRIX_12", the replacement "/u/WEX_BRIX_7" and the result "/u/WEX_BRIX_7/a/f". `url` must
// come in unset.
HRESULT KorOrbLocalStorageStreamLocker::UpdateTmpTestPath(const KorUnicodeString& filePath,
                                                          const KorUnicodeString& oldTemporaryFolder, KorOrbUrl& url) {
  if (!InTestRun()) return S_FALSE;
  if (url.IsSet() || filePath.IsEmpty() || oldTemporaryFolder.IsEmpty()) return E_UNEXPECTED;
  const KorArkUTF8String path(filePath);
  KorArkUTF8String replacement(oldTemporaryFolder);
  std::string prefix;
  KorArkRegex brix;
  if (brix.Compile("(.*)(WEX_BRIX_[0-9]+)(.*)", 1) == S_OK && brix.Search(path) == 1) {
    // Taken before the next search, which overwrites the groups. An old folder without a
    // "WEX_BRIX_" part is used whole as the replacement.
    prefix = brix.Group(1).str() + brix.Group(2).str();
    if (brix.Search(replacement) == 1) replacement = brix.Group(1).str() + brix.Group(2).str();
  }
  // The prefix is a pattern as it stands; an empty one (no "WEX_BRIX_" folder in the path) would match
  // between every two characters, so it rebases nothing.
  KorArkRegex prefixPattern;
  KorArkUTF8String result;
  if (!prefix.empty() && prefixPattern.Compile(prefix, 1) == S_OK && prefixPattern.Search(path) == 1 &&
      prefixPattern.Sub(Literal(replacement.str()), path, result, -1) > 0) {
    Trace(stderr, "substituting <%s> into <%s>\n result <%s>\n", replacement.c_str(), path.c_str(), result.c_str());
    return KorOrbUrlUtils::FromNativeFilePathToUrl(result.ToUnicodeString(), url);
  }
  Trace(stderr, "failed substituting <%s> into <%s>\n", replacement.c_str(), path.c_str());
  return E_FAIL;
}
