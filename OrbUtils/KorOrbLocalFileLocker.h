// KorOrbLocalFileLocker: the exported facade of local file locking. Components that keep data in the
// local storage lock the local files they use, each lock being (component physical id, context id); a
// local file stays while it is locked, and its last unlock deletes it (through the "file" vault site's
// ReleaseURL), unless "ORB_INHIBATE_LOCAL_STORAGE_REMOVAL" is set. The facade holds nothing: every
// member acts on the process's lock engine (KorOrbLocalStorageStreamLocker::GetStreamLocker), so all
// instances share the tables and the recorded contexts.
//
// Changes are made in memory; StreamToLockFile (or ReleaseLocalStorageLocker) writes them to the
// folders' "lstorinfo.log" files.
//
// Terms: the *current table* is the table of the engine's current folder; the *file's table* is the
// table of the folder that holds the URL's file. Unless several folders are allowed
// (RUX_MANAGE_MULTIPLE_LS_FOLDERS), only the current folder has a table. With the move context on,
// LockLocalFile and UnlockLocalFile switch to the file's own folder for their work and back after it
// (that needs several folders allowed: otherwise E_UNEXPECTED).
//
// Errors handed back are KorInternalError objects of the catalog "KorOrbError", type 3, with the file
// path as their one parameter: "ERR_LocalStorageLock.UnlockEntryNotFound", "...EntryNotLocked",
// "...UnableToDeleteFile" ("unknown path" when the URL has no file path).
//
// Threads: no lock; drive the local storage from one thread at a time.
#pragma once

#include "OrbUtils/KorOrbLocalFileLockState.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkList.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorError.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KOR_ORB_API KorOrbLocalFileLocker {
 public:
  KorOrbLocalFileLocker() = default;
  virtual ~KorOrbLocalFileLocker() = default;

  // Adds the lock (component, context) to the current table's entry of `url` (made when missing), even
  // for a file of another folder. S_OK; S_FALSE when the entry holds that lock already (no change);
  // E_INVALIDARG for an unset or non-"file" URL or a null component (a null context is accepted);
  // the path conversion's failure; E_UNEXPECTED without a current table.
  HRESULT LockLocalFile(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context);
  // LockLocalFile for each recorded context in recording order, each followed by the line
  // "LockToContext asked for contextId[i]:<context>" on standard error (i counts from 1 while lock traces
  // are on, else stays 0). The first failure stops and is answered; S_OK otherwise (also without
  // recorded contexts).
  HRESULT LockLocalFileToContexts(const KorOrbUrl& url, const KorUuid& component);
  // Removes the lock (component, context) from the file's table. When it was the entry's only lock, the
  // file is deleted (unless removal is inhibited) and the entry leaves the table; when the deletion
  // fails, `error` = UnableToDeleteFile, the lock stays, and the deletion's failure is answered.
  // S_FALSE with `error` = UnlockEntryNotFound / EntryNotLocked when the URL has no entry / the entry
  // lacks that lock. E_INVALIDARG for the arguments LockLocalFile refuses or without a file's table.
  // Setting `error` releases what it held.
  HRESULT UnlockLocalFile(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context,
                          KorArkSR<KorError>& error);
  // UnlockLocalFile for each recorded context in recording order, appending each call's error (an empty
  // pointer for a call without one) to `errors`. The first failure stops and is answered; else S_OK.
  HRESULT UnlockLocalFileFromContexts(const KorOrbUrl& url, const KorUuid& component,
                                      KorArkList<KorError>& errors);
  // Releases every lock of `context` in the current table: files left without a lock are deleted and
  // leave the table (a file that cannot be deleted keeps an empty entry and adds an UnableToDeleteFile
  // error); the context is no longer recorded. E_INVALIDARG without a current table; E_UNEXPECTED when
  // `errors` is not empty at the end (errors passed in count too); S_OK otherwise. With removal
  // inhibited, no file is deleted, released entries leave the table and the result is S_OK.
  HRESULT UnlockLocalFilesFromContext(const KorUuid& context, KorArkList<KorError>& errors);

  // 1 when the file's table has an entry for `url` holding at least one lock; 0 otherwise (also when the
  // URL has no file path or no table serves the file's folder).
  unsigned char IsLocalFileLocked(const KorOrbUrl& url);
  // How (component, context) relates to the locks of `url` (see LocalFile::LockState).
  LocalFile::LockState IsLocalFileLockedByComponent(const KorOrbUrl& url, const KorUuid& component,
                                                    const KorUuid& context);
  // `removable` = 1 exactly when the file's entry holds one single lock and it is (component, context).
  // S_OK; S_FALSE when the URL has no entry; E_INVALIDARG for an unset URL or a null component; the
  // path conversion's failure; E_UNEXPECTED without a file's table. `removable` is 0 on every failure.
  HRESULT IsLocalFileRemovable(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context,
                               unsigned char& removable);
  // Removes the entry of `url` when it holds at least one lock, without deleting the file. S_OK; the
  // path conversion's failure; E_INVALIDARG without a file's table.
  HRESULT RemoveObsoleteFileLock(const KorOrbUrl& url);
  // Records `context` for the *ToContexts / *FromContexts operations (once; recording order is kept).
  void RecordLockingContext(const KorUuid& context);
  // Turns the move context on (non-zero) or off.
  void SetMoveContext(unsigned char on);

  // Writes the modified tables (see KorOrbLocalStorageStreamLocker::StreamToLockFile).
  HRESULT StreamToLockFile(unsigned char resetModified);
  // The current folder; empty while none is open.
  KorUnicodeString GetLockDirectory();
  // The local time text "%Y-%m-%d-%H.%M.%S.<ms>"; the UTC text of the same instant is appended to `utc`.
  KorUnicodeString GetCurrentTimes(KorUnicodeString& utc);

  // ---- dumps and the version 1 update ---------------------------------------------------------------
  // Each writes its report to the text file `output` when its folder exists and is writable (a bare
  // name lies in the working folder), else to the trace stream (standard error), with lock and table
  // traces on; afterwards both trace switches are off and traces go to standard error. 0 done, 1 failed
  // (the reason is the report's last line).

  // The lock table file of `folder` (version 1 or 2) in readable form.
  int DumpLockFile(const KorUnicodeString& folder, const KorUnicodeString& output) const;
  // A version 1 lock table file of `folder` (read only in a development-stage test run: elsewhere the
  // dump shows an empty table).
  int DumpV1LockFile(const KorUnicodeString& folder, const KorUnicodeString& output) const;
  // Rewrites the version 1 lock table of `folder` for `newComponent` (development-stage test runs
  // only): every lock gets that component, the locks of the context "LOCK_CTX_AT_LS_CREATION" names are
  // released (deleting files left without a lock), and the table is written back in version 1.
  int UpdateV1LockFile(const KorUnicodeString& folder, const KorUuid& newComponent,
                       const KorUnicodeString& output) const;
  // In a development-stage test run, `url` = the file URL of `filePath` with its part up to and
  // including its "WEX_BRIX_<digits>" folder replaced by the same part of `oldTemporaryFolder` (the whole
  // of it when it has none), and the line "substituting <..> into <..>\n result <..>" on standard error.
  // S_FALSE outside such a run; E_UNEXPECTED for a set `url` or an empty text; E_FAIL (and a "failed
  // substituting" line) when the path holds no such folder.
  HRESULT UpdateTmpTestPath(const KorUnicodeString& filePath, const KorUnicodeString& oldTemporaryFolder,
                            KorOrbUrl& url);
};
