// The locking operations of the engine: lock, unlock (by lock id, by recorded contexts, by a whole
// context), the state queries and the removal of obsolete entries.
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkHex.h"

namespace {

// A lock may be taken or released only on a "file" URL, by a component.
bool IsLockable(const KorOrbUrl& url, const KorUuid& component) {
  // A null context passes this test; only the component must be set.
  return url.IsSet() && url.GetProtocolKeyString() == "file" && !component.IsNull();
}

// The error object of a lock operation, naming `parameter`.
KorArkSR<KorError> LockError(const char* messageId, const std::string& parameter, HRESULT code) {
  auto error = KorArkSR<KorError>::Adopt(new KorInternalError(messageId, "KorOrbError"));
  error->SetNLSParameters(1, parameter);
  error->SetInformationOnErrorType(3);
  // The code is also S_FALSE for a lock that was not there. FAILED does not catch that, so a
  // caller that wants to know must look at the error object.
  error->SetReturnCode(code);
  return error;
}

// Both unlock paths come here once a file has lost its last lock. On a failure code they keep the
// table entry, so the file stays known to the table.
HRESULT ReleaseLocalFile(const KorOrbUrl& url) {
  return KorOrbUrlAndStreamManager().ReleaseURL(url, nullptr);
}

}  // namespace

// The table follows from the folder that holds the file, not from the current lock directory.
// Unlocking by lock id and the state queries look entries up this way.
KorRuxLSharedLockTable* KorOrbLocalStorageStreamLocker::TableOfFileFolder(const KorArkFilePath& path) {
  return GetStorageLockTable(path.GetFolder().ToUnicodeString());
}

// Runs `operation` with the file's own folder as lock folder when moveContext_ is set, and as
// things stand otherwise. If the first switch fails, the operation does not run and that code is
// returned.
template <class Operation>
HRESULT KorOrbLocalStorageStreamLocker::InFileFolder(const KorArkFilePath& path, Operation operation) {
  if (!moveContext_) return operation();
  // Held by value and taken before the switch, because the switch changes what GetLockDirectory
  // gives.
  const KorUnicodeString remembered = GetLockDirectory();
  if (HRESULT hr = SwitchLockFolder(path.GetFolder().ToUnicodeString()); FAILED(hr)) return hr;
  const HRESULT result = operation();
  // Switching back happens whether or not the operation succeeded. A failure here replaces the
  // operation's own result, since later calls would then work in the wrong folder.
  const HRESULT back = SwitchLockFolder(remembered);
  return FAILED(back) ? back : result;
}

// Adds the pair of component and context to the set of locks of `url`. One file can carry many
// such pairs, and it stays locked until the last one is gone. Gives S_OK for a new lock and
// S_FALSE for one already held.
HRESULT KorOrbLocalStorageStreamLocker::LockLocalFile(const KorOrbUrl& url, const KorUuid& component,
                                                      const KorUuid& context) {
  if (!IsLockable(url, component)) return E_INVALIDARG;
  KorArkFilePath path;
  if (HRESULT hr = KorOrbUtils::FromUrlToPath(url, path); FAILED(hr)) return hr;
  return InFileFolder(path, [&]() -> HRESULT {
    // Asked for inside the operation, after InFileFolder may have switched, so that with
    // moveContext_ it is the table of the file's folder.
    KorRuxLSharedLockTable* table = GetStorageLockTable(GetLockDirectory());
    if (table == nullptr) return E_UNEXPECTED;
    const KorOrbLocalStorageLockId id(component, context);
    TraceLockOperation(url, "Locking", "with Lock ID", &id);
    // Indexing makes the entry on the first lock of a file. A repeated lock changes nothing, so
    // the table is not marked modified and needs no writing.
    if (!table->entries[url].Insert(id)) return S_FALSE;
    table->modified = 1;
    DumpCurrent("LS lock table after lock");
    return S_OK;
  });
}

// Takes one lock for each recorded context. It stops at the first failure, and the locks already
// taken for earlier contexts stay. A lock already held (S_FALSE) does not stop the loop and still
// ends in S_OK.
HRESULT KorOrbLocalStorageStreamLocker::LockLocalFileToContexts(const KorOrbUrl& url, const KorUuid& component) {
  int index = 0;
  for (const KorUuid& context : lockingContexts_) {
    const HRESULT hr = LockLocalFile(url, component, context);
    if (traceLocks_) ++index;
    Trace(stderr, "LockToContext asked for contextId[%d]:%s\n", index, KorArk::UuidToHex(context, 0).c_str());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Releases one lock, under the same URL and component conditions as LockLocalFile. `error` is
// filled by UnlockFromTable only; the early returns here leave it as the caller passed it.
HRESULT KorOrbLocalStorageStreamLocker::UnlockLocalFile(const KorOrbUrl& url, const KorUuid& component,
                                                        const KorUuid& context, KorArkSR<KorError>& error) {
  if (!IsLockable(url, component)) return E_INVALIDARG;
  KorArkFilePath path;
  if (HRESULT hr = KorOrbUtils::FromUrlToPath(url, path); FAILED(hr)) return hr;
  return InFileFolder(path, [&]() -> HRESULT {
    return UnlockFromTable(url, path, KorOrbLocalStorageLockId(component, context), error);
  });
}

// Removes `id` from the locks of `url`; when it was the last lock, the file itself is released and
// its entry goes too. An unknown file or a lock not held gives S_FALSE with `error` set, and the
// table stays as it was.
HRESULT KorOrbLocalStorageStreamLocker::UnlockFromTable(const KorOrbUrl& url, const KorArkFilePath& path,
                                                        const KorOrbLocalStorageLockId& id,
                                                        KorArkSR<KorError>& error) {
  KorRuxLSharedLockTable* table = TableOfFileFolder(path);
  if (table == nullptr) return E_INVALIDARG;
  TraceLockOperation(url, "Unlocking", "for Lock ID", &id);
  KorOrbLocalStorageLockSet* locks = table->entries.Find(url);
  if (locks == nullptr) {
    error = LockError("ERR_LocalStorageLock.UnlockEntryNotFound", path.GetPath().str(), S_FALSE);
    return S_FALSE;
  }
  if (!locks->Contains(id)) {
    error = LockError("ERR_LocalStorageLock.EntryNotLocked", path.GetPath().str(), S_FALSE);
    return S_FALSE;
  }
  // Other lockers remain, so only this id goes and the file is kept. Below this point `id` is the
  // single lock: with locks {A, B}, unlocking A ends here, and unlocking B afterwards goes on to
  // the release.
  if (locks->Size() > 1) {
    locks->Remove(id);
    table->modified = 1;
    DumpCurrent("LS lock table after unlock (no delete)");
    return S_OK;
  }
  // The file is released before the entry is removed. If that fails, the entry and its lock are
  // still in place and the unlock can be tried again. With inhibitRemoval_ the entry goes but the
  // file is not touched.
  if (!inhibitRemoval_) {
    if (HRESULT hr = ReleaseLocalFile(url); FAILED(hr)) {
      error = LockError("ERR_LocalStorageLock.UnableToDeleteFile", path.GetPath().str(), hr);
      DumpCurrent("LS lock table after unlock");
      return hr;
    }
  }
  table->entries.Remove(url);
  table->modified = 1;
  DumpCurrent(inhibitRemoval_ ? "LS lock table after unlock" : "LS lock table after unlock (delete)");
  return S_OK;
}

// Releases the component's lock in each recorded context and collects the error objects. A missing
// lock is S_FALSE and does not stop the loop; a real failure does, leaving the remaining contexts
// locked.
HRESULT KorOrbLocalStorageStreamLocker::UnlockLocalFileFromContexts(const KorOrbUrl& url, const KorUuid& component,
                                                                    KorArkList<KorError>& errors) {
  for (const KorUuid& context : lockingContexts_) {
    KorArkSR<KorError> error;
    const HRESULT hr = UnlockLocalFile(url, component, context, error);
    errors.Append(error);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Works on the table of the current lock directory alone; no file path is involved, so there is no
// folder to switch to.
HRESULT KorOrbLocalStorageStreamLocker::UnlockLocalFilesFromContext(const KorUuid& context,
                                                                    KorArkList<KorError>& errors) {
  KorRuxLSharedLockTable* table = GetStorageLockTable(GetLockDirectory());
  if (table == nullptr) return E_INVALIDARG;
  return UnlockContextFromTable(table, context, errors);
}

// Drops every lock of `context`, whatever its component, and releases the files left without
// locks. It builds the new entries in `kept` while walking the old ones, then releases files, and
// replaces the table's entries last, so the map is not changed during the walk.
HRESULT KorOrbLocalStorageStreamLocker::UnlockContextFromTable(KorRuxLSharedLockTable* table, const KorUuid& context,
                                                               KorArkList<KorError>& errors) {
  DumpLockTable("LS lock table before unlocks on Context", table);
  KorOrbLocalStorageLockEntries kept;
  std::vector<KorOrbUrl> toDelete;
  for (const auto& [url, locks] : table->entries) {
    KorOrbLocalStorageLockSet remaining;
    bool matched = false;
    for (const KorOrbLocalStorageLockId& lock : locks) {
      if (!(lock.contextId == context)) {
        remaining.Insert(lock);
        continue;
      }
      matched = true;
      if (traceLocks_) {
        Trace(stderr, " Table key %s matches unlock request for lockId %s\n ", KeyText(url).c_str(),
              KorArk::UuidToHex(lock.contextId, 0).c_str());
      }
    }
    // With locks {(A,X),(B,X)} and context X nothing remains, so the file is released; with
    // {(A,X),(B,Y)} the lock (B,Y) remains and the file stays. An entry that was empty before has
    // no match and is carried over.
    const bool released = matched && remaining.IsEmpty();
    if (released) toDelete.push_back(url);
    if (released && !inhibitRemoval_ && traceLocks_) {
      Trace(stderr, " Recording table key %s for deletion (no more locks)\n", KeyText(url).c_str());
    }
    // A file to be released is first kept with an empty set and leaves `kept` only after its
    // release succeeded. With inhibitRemoval_ no release follows, so its entry is left out at
    // once.
    if (!released || !inhibitRemoval_) kept.Put(url, std::move(remaining));
  }
  const char* title = "LS lock table after unlocks on Context (TST No remove)";
  if (!inhibitRemoval_) {
    title = "LS lock table after unlocks on Context";
    for (const KorOrbUrl& url : toDelete) {
      if (HRESULT hr = ReleaseLocalFile(url); FAILED(hr)) {
        KorArkFilePath path;
        const bool known = SUCCEEDED(KorOrbUtils::FromUrlToPath(url, path));
        errors.Append(LockError("ERR_LocalStorageLock.UnableToDeleteFile",
                                known ? path.GetPath().str() : std::string("unknown path"), hr));
        continue;  // the file keeps its (now empty) entry
      }
      kept.Remove(url);
    }
  }
  table->entries = std::move(kept);
  table->modified = 1;
  // The context is no longer recorded, so LockLocalFileToContexts and UnlockLocalFileFromContexts
  // pass it over from now on. This happens even when some files could not be released.
  lockingContexts_.Remove(context);
  DumpLockTable(title, table);
  if (inhibitRemoval_) return S_OK;
  return errors.IsEmpty() ? S_OK : E_UNEXPECTED;  // errors the caller passed in count too
}

// Answers 0 also when the path or the table cannot be had, so 0 does not prove that the file is
// free. An entry with an empty set counts as not locked.
unsigned char KorOrbLocalStorageStreamLocker::IsLocalFileLocked(const KorOrbUrl& url) {
  KorArkFilePath path;
  if (FAILED(KorOrbUtils::FromUrlToPath(url, path))) return 0;
  KorRuxLSharedLockTable* table = TableOfFileFolder(path);
  if (table == nullptr) return 0;
  TraceLockOperation(url, "", "is locked by", nullptr);
  const KorOrbLocalStorageLockSet* locks = table->entries.Find(url);
  return locks != nullptr && !locks->IsEmpty() ? 1 : 0;
}

// Tells the caller's own lock from one in the same context and from those of others. Unlike
// IsLocalFileLocked, it reports a failed lookup as a state of its own, LockStateUnknown.
LocalFile::LockState KorOrbLocalStorageStreamLocker::IsLocalFileLockedByComponent(const KorOrbUrl& url,
                                                                                  const KorUuid& component,
                                                                                  const KorUuid& context) {
  KorArkFilePath path;
  if (FAILED(KorOrbUtils::FromUrlToPath(url, path))) return LocalFile::LockStateUnknown;
  KorRuxLSharedLockTable* table = TableOfFileFolder(path);
  if (table == nullptr) return LocalFile::LockStateUnknown;
  TraceLockOperation(url, "", "is locked by", nullptr);
  if (traceLocks_) {
    Trace(stderr, "    Searching matches with  (Component PhysicalId: %s | ContextId: %s)\n",
          KorArk::UuidToHex(component, 0).c_str(), KorArk::UuidToHex(context, 0).c_str());
  }
  const KorOrbLocalStorageLockSet* locks = table->entries.Find(url);
  if (locks == nullptr || locks->IsEmpty()) return LocalFile::NotLocked;
  // A context match is only remembered, because a later lock may still match the component, which
  // ranks higher. For component A and context X, the locks {(B,X),(A,Y)} give LockedByComponent in
  // either order.
  bool inContext = false;
  for (const KorOrbLocalStorageLockId& lock : *locks) {
    if (lock.componentPhysicalId == component) return LocalFile::LockedByComponent;
    if (lock.contextId == context) inContext = true;
  }
  return inContext ? LocalFile::LockedInContext : LocalFile::LockedByOthers;
}

// Sets `removable` to 1 only when the given pair is the one and only lock, the case in which
// UnlockFromTable would go on to release the file. A file without an entry gives S_FALSE and 0.
HRESULT KorOrbLocalStorageStreamLocker::IsLocalFileRemovable(const KorOrbUrl& url, const KorUuid& component,
                                                             const KorUuid& context, unsigned char& removable) {
  removable = 0;
  if (!url.IsSet() || component.IsNull()) return E_INVALIDARG;
  KorArkFilePath path;
  if (HRESULT hr = KorOrbUtils::FromUrlToPath(url, path); FAILED(hr)) return hr;
  KorRuxLSharedLockTable* table = TableOfFileFolder(path);
  if (table == nullptr) return E_UNEXPECTED;
  const KorOrbLocalStorageLockId id(component, context);
  TraceLockOperation(url, "is local file removable", "for Lock ID", &id);
  const KorOrbLocalStorageLockSet* locks = table->entries.Find(url);
  if (locks == nullptr) return S_FALSE;
  // The size is tested first, so begin() is not read on an empty set.
  removable = locks->Size() == 1 && *locks->begin() == id ? 1 : 0;
  return S_OK;
}

// Drops the entry together with its locks, whoever holds them, and leaves the file itself alone. A
// file that has no entry counts as success.
HRESULT KorOrbLocalStorageStreamLocker::RemoveObsoleteFileLock(const KorOrbUrl& url) {
  KorArkFilePath path;
  if (HRESULT hr = KorOrbUtils::FromUrlToPath(url, path); FAILED(hr)) return hr;
  KorRuxLSharedLockTable* table = TableOfFileFolder(path);
  if (table == nullptr) return E_INVALIDARG;
  const KorOrbLocalStorageLockSet* locks = table->entries.Find(url);
  if (locks != nullptr && !locks->IsEmpty()) {
    if (!table->entries.Remove(url)) return S_FALSE;
    table->modified = 1;
  }
  return S_OK;
}
