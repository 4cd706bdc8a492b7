// KorOrbLocalStorageStreamLocker: the lock engine of the local storage, one per process. It keeps the
// lock table (KorRuxLSharedLockTable) of every local storage folder it opened, knows the *current*
// folder (the folder of the current lock table file), reads and writes the tables from and to the
// folders' "lstorinfo.log" files, runs the locking operations that the facade KorOrbLocalFileLocker
// offers, and writes the traces of both.
//
// Lock table file "lstorinfo.log" (KorWArkBinaryStream, byte order 1 = little-endian, integers 4 bytes,
// strings and key strings a 4-byte count of UTF-16 units then the units, UUIDs their 16 bytes):
//   version 2:  int 2, int N, N x { key string protocol, key string site, string identifier, int K,
//               K x { uuid component physical id, uuid context id } }
//   version 1:  int 1, int N, N x { 32 bytes KorOrbLocalStreamId, int K, K x { uuid, uuid } }
// Version 2 is the one written; version 1 is read (its digests are resolved through the ".fd" files of
// the folder) and written only by the version 1 update. Entries and locks are written in the table's
// order (entries as added, locks ascending).
//
// Writing never damages the previous file: the bytes go to a temporary file of the same folder, which is
// flushed to disk and then renamed over "lstorinfo.log". A failed write leaves the old file as it was and
// the table modified. Reading is bounded by the file: a count that the file cannot hold, or a negative
// one, ends the read with a failure code; the entries read until then stay in the table.
//
// Traces are printf-style lines on the trace stream (standard error unless a dump names a file) or on
// standard error, as each operation says; the switches come from the environment when the engine is
// made: "ORB_INHIBATE_LOCAL_STORAGE_REMOVAL" (set: the last unlock never deletes the file),
// ORB_DUMP_LOCAL_STORAGE_LOCKS of KorOrbEnv (lock traces), "ORB_DUMP_LOCAL_STORAGE_LOCK_TABLE" (table
// traces), and RUX_MANAGE_MULTIPLE_LS_FOLDERS of KorOrbEnv (several folders may be open at once).
//
// Threads: none of its own and no lock: the engine is driven from one thread at a time. GetStreamLocker
// and ReleaseLocalStorageLocker serialise the engine's creation and destruction only.
#pragma once

#include <cstdio>
#include <string>

#include "OrbUtils/KorOrbLocalFileLockState.h"
#include "OrbUtils/KorOrbLocalStorageLockId.h"
#include "OrbUtils/KorOrbLocalStreamId.h"
#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/KorRuxLSharedLockTable.h"
#include "platform/KorArk/KorArkFilePath.h"
#include "platform/KorArk/KorArkList.h"
#include "platform/KorArk/KorArkOHMap.h"
#include "platform/KorArk/KorArkOrderedOSet.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorError.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorTime.h"
#include "platform/sysbase0/KorUuid.h"

class KorWArkBinaryStream;

// Digest of a local file URL -> that URL (the names of version 1 entries).
using KorOrbLocalStreamIdMap = KorArkOHMap<KorOrbLocalStreamId, KorOrbUrl>;

class KOR_ORB_API KorOrbLocalStorageStreamLocker {
 public:
  // The name of the lock table file of every local storage folder.
  static constexpr const char* kLockFileName = "lstorinfo.log";

  // The switches an engine starts with (see the header comment).
  struct Switches {
    unsigned char inhibitRemoval = 0;
    unsigned char traceLocks = 0;
    unsigned char traceLockTable = 0;
    unsigned char manageMultipleFolders = 0;
    // Read now from the environment and KorOrbEnv.
    static Switches FromEnvironment();
  };

  // An engine with no folder open, tracing to standard error.
  explicit KorOrbLocalStorageStreamLocker(const Switches& switches);
  KorOrbLocalStorageStreamLocker(const KorOrbLocalStorageStreamLocker&) = delete;
  KorOrbLocalStorageStreamLocker& operator=(const KorOrbLocalStorageStreamLocker&) = delete;
  // Releases the tables, unsaved ones included (ReleaseLocalStorageLocker writes them first).
  virtual ~KorOrbLocalStorageStreamLocker();

  // The process's engine, made with Switches::FromEnvironment() on the first call after the start or
  // after ReleaseLocalStorageLocker.
  static KorOrbLocalStorageStreamLocker* GetStreamLocker();

  // ---- folders --------------------------------------------------------------------------------------

  // The current folder: the folder part of the current lock table file; empty while none is open.
  const KorUnicodeString& GetLockDirectory() const;
  // The table of `folder` (no reference added), or null: when several folders are not allowed and
  // `folder` is not exactly the current folder (no message); when no table is registered under it, or
  // an empty one (an error-log line "LSLOCKTAB01", severity 2, naming the folder).
  KorRuxLSharedLockTable* GetStorageLockTable(const KorUnicodeString& folder);
  // S_OK with `file` = `folder` joined with "lstorinfo.log" when `folder` is an existing, readable
  // folder (whether the file exists or not); E_INVALIDARG otherwise (`file` untouched).
  HRESULT LocateLockTableFile(const KorUnicodeString& folder, KorUnicodeString& file) const;
  // Makes `folder` (expanded: real path, environment references) the current folder. S_OK when it
  // already is. A folder that has a table already becomes current with that table as it stands (never
  // re-read, so unsaved changes stay). Otherwise a new empty table is registered under it and filled
  // from its "lstorinfo.log" when the file exists: the read's result is answered, and the table stays
  // registered and current even when the read failed. E_INVALIDARG (nothing changed) for a missing,
  // non-directory or unreadable folder; the expansion's failure likewise.
  HRESULT OpenLockFolder(const KorUnicodeString& folder);
  // S_FALSE when `folder` is exactly the current folder; E_UNEXPECTED when several folders are not
  // allowed; OpenLockFolder(folder) when it has no table yet; otherwise makes it current, S_OK.
  HRESULT SwitchLockFolder(const KorUnicodeString& folder);

  // ---- the lock table file --------------------------------------------------------------------------

  // Reads the lock table file `file` (version 1 or 2) into `table`, putting each entry read (an entry
  // already in the table is replaced). S_OK; the open's failure; E_UNEXPECTED for another version or a
  // version 1 digest that no ".fd" file of the folder gives; the failing read's code for a truncated or
  // damaged file (STG_E_READFAULT for a count the file cannot hold or a negative one). The entries read
  // before a failure stay. `modified` is not changed. REQUIRES: table != nullptr.
  HRESULT ReadLockTable(const KorUnicodeString& file, KorRuxLSharedLockTable* table);
  // Writes `table` to `file` in version 2, replacing the file whole (see the header comment). An empty
  // table deletes the file instead and answers S_FALSE. S_OK when written; on failure the old file is
  // untouched and `modified` unchanged. `resetModified`: clear `modified` after a success.
  // REQUIRES: table != nullptr.
  HRESULT WriteLockTable(const KorUnicodeString& file, KorRuxLSharedLockTable* table,
                         unsigned char resetModified);
  // Writes every registered table that is modified into its folder's "lstorinfo.log", in registration
  // order, and stops at the first failure, which it answers. S_OK otherwise.
  HRESULT StreamToLockFile(unsigned char resetModified);
  // Fills `map` with the digest of every ".fd" file of the folder of `file` -> the file's URL (in the
  // lock table migration test, the digest of the URL rebased by UpdateTmpTestPath). E_UNEXPECTED for an
  // empty `file`; otherwise the URL conversion result of the last ".fd" file (S_OK when there is none).
  HRESULT MapLocalUrlsToV1LockIds(const KorUnicodeString& file, KorOrbLocalStreamIdMap& map);
  // The SHA-256 digest of the URL identifier's UTF-8 text.
  static KorOrbLocalStreamId ComputeLocalStreamId(const KorOrbUrl& url);

  // ---- times ----------------------------------------------------------------------------------------

  // The current time as "%Y-%m-%d-%H.%M.%S" in local time, then "." and the milliseconds ("%d"); the UTC
  // form of the same instant is appended to `utc`.
  static KorUnicodeString GetCurrentTimes(KorUnicodeString& utc);
  // The same for `time`.
  static KorUnicodeString FormatTimes(const KorTime& time, KorUnicodeString& utc);

  // ---- traces ---------------------------------------------------------------------------------------

  // The table's entries and locks, when lock and table traces are both on.
  void DumpLockTable(const char* title, const KorRuxLSharedLockTable* table);
  // DumpLockTable of the current folder's table, or " Lock table cannot be retrieved !" without one.
  void DumpCurrent(const char* title);
  // One lock operation on `url`, when lock traces are on: with `lockId`, that lock; without, the locks
  // the URL's entry holds in the current table.
  void TraceLockOperation(const KorOrbUrl& url, const char* verb, const char* what,
                          const KorOrbLocalStorageLockId* lockId);

  // ---- locking (see KorOrbLocalFileLocker for each operation's contract) ----------------------------

  HRESULT LockLocalFile(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context);
  HRESULT LockLocalFileToContexts(const KorOrbUrl& url, const KorUuid& component);
  HRESULT UnlockLocalFile(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context,
                          KorArkSR<KorError>& error);
  HRESULT UnlockLocalFileFromContexts(const KorOrbUrl& url, const KorUuid& component,
                                      KorArkList<KorError>& errors);
  HRESULT UnlockLocalFilesFromContext(const KorUuid& context, KorArkList<KorError>& errors);
  // Releases every lock of `context` in `table`: entries left without a lock lose their file (unless
  // removal is inhibited) and leave the table; a file that cannot be deleted keeps an empty entry and
  // adds an error. Forgets the recorded context. E_UNEXPECTED when `errors` is not empty at the end.
  HRESULT UnlockContextFromTable(KorRuxLSharedLockTable* table, const KorUuid& context,
                                 KorArkList<KorError>& errors);
  unsigned char IsLocalFileLocked(const KorOrbUrl& url);
  LocalFile::LockState IsLocalFileLockedByComponent(const KorOrbUrl& url, const KorUuid& component,
                                                    const KorUuid& context);
  HRESULT IsLocalFileRemovable(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context,
                               unsigned char& removable);
  HRESULT RemoveObsoleteFileLock(const KorOrbUrl& url);
  void RecordLockingContext(const KorUuid& context) { lockingContexts_.Insert(context); }
  const KorArkOrderedOSet<KorUuid>& LockingContexts() const { return lockingContexts_; }
  void SetMoveContext(unsigned char on) { moveContext_ = on; }

  // ---- dumps and the version 1 update (see KorOrbLocalFileLocker) -----------------------------------

  // The dumps never open `output` when it is the lock table file of `folder` itself (IsLockFileOf):
  // opening it for writing would empty the table; the dump then goes to the trace stream.
  int DumpLockFile(const KorUnicodeString& folder, const KorUnicodeString& output);
  int DumpV1LockFile(const KorUnicodeString& folder, const KorUnicodeString& output);
  int UpdateV1LockFile(const KorUnicodeString& folder, const KorUuid& newComponent,
                       const KorUnicodeString& output);
  HRESULT UpdateTmpTestPath(const KorUnicodeString& filePath, const KorUnicodeString& oldTemporaryFolder,
                            KorOrbUrl& url);
  // True when `file` exists and is the lock table file of `folder` (after ExpandPath), under any name
  // (same device and inode).
  static bool IsLockFileOf(const KorUnicodeString& file, const KorUnicodeString& folder);
  // Reads a version 1 file for the update: every lock gets `newComponent` unless it is null. S_FALSE
  // outside a development-stage test run.
  HRESULT ReadV1LockTableForUpdate(const KorUnicodeString& file, const KorUuid& newComponent,
                                   KorRuxLSharedLockTable* table);
  // Writes a modified table in version 1 (replacing the file whole). S_FALSE outside a development-stage
  // test run or for a table that is not modified.
  HRESULT WriteV1LockTable(const KorUnicodeString& file, KorRuxLSharedLockTable* table);

  // True in a development stage (KorDevelopmentStage(0) non-zero) while the platform reports a test
  // run (testRun of KorArkEnv): the version 1 update and the path rebasing work only then.
  static bool InTestRun();
  // True in such a test run when the platform's test name is "KorLuneLocalStorageMigrateLockTable_PLM1"
  // (the lock table migration test); decided once per process.
  static bool IsMigrationTest();

  // ---- state ----------------------------------------------------------------------------------------

  // Where traces go (standard error at creation). The engine does not own the stream.
  std::FILE* GetTraceStream() const { return traceStream_; }
  void SetTraceStream(std::FILE* stream) { traceStream_ = stream; }
  unsigned char TraceLocks() const { return traceLocks_; }
  unsigned char TraceLockTable() const { return traceLockTable_; }
  unsigned char InhibitRemoval() const { return inhibitRemoval_; }
  unsigned char V1UpdateInProgress() const { return v1UpdateInProgress_; }
  // The current lock table file; empty while no folder is open.
  const KorUnicodeString& GetLockFilePath() const { return lockFilePath_; }

 private:
  // Writes a printf-style trace to `stream`.
  static void Trace(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The key text of a table entry: protocol "|" site "|" identifier.
  static std::string KeyText(const KorOrbUrl& url);
  // Makes `file` the current lock table file (and its folder the current folder).
  void SetLockFilePath(const KorUnicodeString& file);
  // The table of the current folder, or null (no message).
  KorRuxLSharedLockTable* CurrentTable();
  // `heading` (a format with one %s: the file), then " [utc <time>]", on the trace stream.
  void TraceFileAndTime(const char* heading, const KorUnicodeString& file);
  void TraceLockLine(const KorOrbLocalStorageLockId& lockId);
  void TraceLockSet(const KorOrbLocalStorageLockSet* locks);
  // Writes K and the K locks of an entry (and the line "LocalStorage ID locked by nothing but still in
  // table !" on standard error for K = 0); answers the stream's result.
  static HRESULT WriteLockSet(KorWArkBinaryStream& out, const KorOrbLocalStorageLockSet& locks);
  // Replaces `file` whole with the bytes of the memory stream `bytes` (KorAtomicFile, flushed to disk).
  static HRESULT ReplaceLockFile(const KorUnicodeString& file, KorWArkBinaryStream& bytes);
  HRESULT ReadEntries(KorWArkBinaryStream& in, int version, const KorOrbLocalStreamIdMap& digests,
                      const KorUnicodeString& file, KorRuxLSharedLockTable* table);
  HRESULT ReadEntry(KorWArkBinaryStream& in, int version, const KorOrbLocalStreamIdMap& digests,
                    const KorUnicodeString& file, KorOrbUrl& url, KorOrbLocalStorageLockSet& locks);
  HRESULT ReadV1EntriesForUpdate(KorWArkBinaryStream& in, const KorOrbLocalStreamIdMap& digests,
                                 const KorUnicodeString& file, const KorUuid& newComponent,
                                 KorRuxLSharedLockTable* table);
  // "BRIX_TMP_AT_LS_CREATION" and "LOCK_CTX_AT_LS_CREATION", read once per process (empty when unset;
  // the second also says whether it is set).
  static const KorUnicodeString& BrixTmpAtLsCreation();
  static const KorUnicodeString* LockCtxAtLsCreation();
  // The table of the folder of `path` (the file's folder), or null.
  KorRuxLSharedLockTable* TableOfFileFolder(const KorArkFilePath& path);
  HRESULT UnlockFromTable(const KorOrbUrl& url, const KorArkFilePath& path, const KorOrbLocalStorageLockId& id,
                          KorArkSR<KorError>& error);
  // Runs `operation` in the lock table of the folder of `path` when the move context is on.
  template <class Operation>
  HRESULT InFileFolder(const KorArkFilePath& path, Operation operation);
  int DumpFrame(const KorUnicodeString& output, int (KorOrbLocalStorageStreamLocker::*run)(
                                                    const KorUnicodeString&, const KorUuid&),
                const KorUnicodeString& folder, const KorUuid& uuid);
  int DumpVersion2(const KorUnicodeString& folder, const KorUuid& unused);
  int ProcessVersion1(const KorUnicodeString& folder, const KorUuid& uuid);

  unsigned char moveContext_ = 0;
  unsigned char inhibitRemoval_ = 0;
  unsigned char traceLocks_ = 0;
  unsigned char traceLockTable_ = 0;
  unsigned char v1UpdateInProgress_ = 0;
  unsigned char manageMultipleFolders_ = 0;
  std::FILE* traceStream_ = stderr;
  KorUnicodeString lockFilePath_;
  KorUnicodeString lockFolder_;  // the folder part of lockFilePath_ (the current folder), kept with it
  KorArkOrderedOSet<KorUuid> lockingContexts_;
  KorArkOHMap<KorUnicodeString, KorArkSR<KorRuxLSharedLockTable>> tables_;
};

// Writes the modified tables of the process's engine (stopping at the first failure), then destroys the
// engine, so that the next use makes a new one. The first call records `key` for the process; a later
// call with another key is a caller error: it logs a line ("LSLOCKTAB01") and leaves the engine as it is.
KOR_ORB_API void ReleaseLocalStorageLocker(void* key);
