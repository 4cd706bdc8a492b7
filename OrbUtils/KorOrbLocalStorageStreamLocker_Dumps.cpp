// Dumps of lock table files, the version 1 update, and the path rebasing of the migration test.
#include <cstdint>
#include <optional>
#include <string>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkEnv.h"
#include "platform/KorArk/KorArkFS.h"
#include "platform/KorArk/KorArkHex.h"
#include "platform/KorArk/KorArkRegex.h"
#include "platform/KorArk/KorWArkBinaryStream.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorFileServices.h"

// The test run is asked for only when the stage is non-zero, and both are asked again at each
// call.
bool KorOrbLocalStorageStreamLocker::InTestRun() {
  return KorDevelopmentStage(0) != 0 && ark_env().TestRun();
}

bool KorOrbLocalStorageStreamLocker::IsMigrationTest() {
  // The static keeps the first answer, so a stage or test name that changes after the first call
  // has no effect here.
  static const bool migration =
      InTestRun() && ark_env().testName == KorUnicodeString("KorLuneLocalStorageMigrateLockTable_PLM1");
  return migration;
}

const KorUnicodeString& KorOrbLocalStorageStreamLocker::BrixTmpAtLsCreation() {
  static const KorUnicodeString text(KorGetEnv("BRIX_TMP_AT_LS_CREATION").value_or(std::string()));
  return text;
}

const KorUnicodeString* KorOrbLocalStorageStreamLocker::LockCtxAtLsCreation() {
  // The optional keeps unset apart from set but empty: an unset variable gives null, while an
  // empty one gives a pointer to an empty text, which ProcessVersion1 still hands to HexToUuid.
  static const std::optional<KorUnicodeString> text = []() -> std::optional<KorUnicodeString> {
    std::optional<std::string> value = KorGetEnv("LOCK_CTX_AT_LS_CREATION");
    if (!value) return std::nullopt;
    return KorUnicodeString(*value);
  }();
  return text ? &*text : nullptr;
}

// ---- the dump frame --------------------------------------------------------------------------------

bool KorOrbLocalStorageStreamLocker::IsLockFileOf(const KorUnicodeString& file,
                                                  const KorUnicodeString& folder) {
  KorUnicodeString expanded = folder;
  if (FAILED(KorOrbUtils::ExpandPath(&expanded))) return false;
  const std::string lockFile = KorArkFS::Combine(KorArkFilePath(expanded), kLockFileName).GetPath().str();
  struct stat a = {};
  struct stat b = {};
  // Device and inode recognise the file through a link or another spelling of its path. A failed
  // stat answers false, so an output that does not exist yet counts as a different file and may be
  // created.
  return KorOs::Stat(file.ConvertToChar().c_str(), &a) == 0 && KorOs::Stat(lockFile.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int KorOrbLocalStorageStreamLocker::DumpLockFile(const KorUnicodeString& folder, const KorUnicodeString& output) {
  // The null UUID only fills the parameter that the member pointer of DumpFrame requires;
  // DumpVersion2 ignores it.
  return DumpFrame(output, &KorOrbLocalStorageStreamLocker::DumpVersion2, folder, KorUuid());
}

int KorOrbLocalStorageStreamLocker::DumpV1LockFile(const KorUnicodeString& folder, const KorUnicodeString& output) {
  // The null UUID makes ProcessVersion1 stop after its dump, before it releases a lock or rewrites
  // the file.
  return DumpFrame(output, &KorOrbLocalStorageStreamLocker::ProcessVersion1, folder, KorUuid());
}

int KorOrbLocalStorageStreamLocker::UpdateV1LockFile(const KorUnicodeString& folder, const KorUuid& newComponent,
                                                     const KorUnicodeString& output) {
  return DumpFrame(output, &KorOrbLocalStorageStreamLocker::ProcessVersion1, folder, newComponent);
}

int KorOrbLocalStorageStreamLocker::DumpFrame(
    const KorUnicodeString& output,
    int (KorOrbLocalStorageStreamLocker::*run)(const KorUnicodeString&, const KorUuid&),
    const KorUnicodeString& folder, const KorUuid& uuid) {
  // DumpLockTable prints nothing unless both switches are on, so they must be set before `run` is
  // called.
  traceLocks_ = 1;
  traceLockTable_ = 1;
  // A bare file name lies in the working folder.
  KorArkFilePath outputFolder = KorArkFilePath(output).GetFolder();
  if (outputFolder.IsEmpty()) outputFolder = KorArkFilePath(".");
  std::FILE* file = nullptr;
  // An output that fails one of these tests, or that cannot be opened, is no error: `file` stays
  // null and the dump goes to the stream already set.
  if (!output.IsEmpty() && !IsLockFileOf(output, folder) &&
      KorFileAccess(outputFolder.ToUnicodeString(), 0) == 0 && outputFolder.IsWritable()) {
    file = KorFOpen(output, "w");
    if (file) traceStream_ = file;
  }
  const int result = (this->*run)(folder, uuid);
  if (file) {
    KorFClose(file);
    // The member must not keep pointing to the closed file, or the next trace would write through
    // a dead stream.
    traceStream_ = stderr;
  }
  traceLocks_ = 0;
  traceLockTable_ = 0;
  return result;
}

int KorOrbLocalStorageStreamLocker::DumpVersion2(const KorUnicodeString& folder, const KorUuid&) {
  // ExpandPath changes its argument in place; the copy leaves `folder` as given for the failure
  // message.
  KorUnicodeString copy = folder;
  if (FAILED(KorOrbUtils::ExpandPath(&copy))) {
    Trace(traceStream_, "failed expanding lock table folder path: %s\n", folder.ConvertToChar().c_str());
    return 1;
  }
  const KorUnicodeString file = KorMakePath(copy, KorUnicodeString(kLockFileName));
  if (KorFileAccess(file, 0) != 0) {
    Trace(traceStream_, "lock table file not found: %s\n", file.ConvertToChar().c_str());
    return 1;
  }
  // This table belongs to the call and is not registered in `tables_`, so the dump shows what is
  // on disk, not the unsaved changes of an open folder, and leaves that folder's table alone.
  auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
  const HRESULT hr = ReadLockTable(file, table.get());
  // The dump comes before the test of `hr` because the entries read before a failure stay in the
  // table: a file of five entries cut inside the third still shows two.
  DumpLockTable("", table.get());
  if (FAILED(hr)) {
    Trace(traceStream_, "error when reading lock table file: %s\n", file.ConvertToChar().c_str());
    return 1;
  }
  return 0;
}

int KorOrbLocalStorageStreamLocker::ProcessVersion1(const KorUnicodeString& folder, const KorUuid& uuid) {
  KorUnicodeString copy = folder;
  if (FAILED(KorOrbUtils::ExpandPath(&copy))) {
    Trace(traceStream_, "failed expanding lock table folder path: %s\n", folder.ConvertToChar().c_str());
    return 1;
  }
  const KorUnicodeString file = KorArkFS::Combine(KorArkFilePath(copy), kLockFileName).ToUnicodeString();
  if (KorFileAccess(file, 0) != 0) {
    Trace(traceStream_, "locking table not found: %s\n", file.ConvertToChar().c_str());
    return 1;
  }
  auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
  // The mark must be on before the read, since MapLocalUrlsToV1LockIds looks at it to decide
  // whether digests are computed from rebased URLs.
  if (!uuid.IsNull()) v1UpdateInProgress_ = 1;
  HRESULT hr = ReadV1LockTableForUpdate(file, uuid, table.get());
  DumpLockTable("", table.get());
  // S_FALSE, the answer outside a development-stage test run, is not a failure and passes this
  // test.
  if (FAILED(hr)) {
    Trace(traceStream_, "error when reading V1 lock table file: %s\n", file.ConvertToChar().c_str());
    return 1;
  }
  // A plain dump ends here, also while a failed update left its mark: only an update releases locks
  // and rewrites the file.
  if (uuid.IsNull() || !v1UpdateInProgress_) return 0;
  KorUuid context;
  const KorUnicodeString* contextText = LockCtxAtLsCreation();
  // The context to release comes from the environment, not from the caller. Without a value that
  // converts to a UUID the update stops here, before a lock is released, and the lock table file
  // stays as it was.
  if (contextText == nullptr || FAILED(KorArk::HexToUuid(*contextText, context, 0))) {
    Trace(traceStream_, "error converting Uuid from obsolete LocalSave image in V1 lock table file: %s\n",
          file.ConvertToChar().c_str());
    return 1;
  }
  KorArkList<KorError> errors;
  // This changes the table in memory and may delete local files, but not the lock table file. If
  // it fails, the return below comes before WriteV1LockTable, so the locks on disk remain.
  hr = UnlockContextFromTable(table.get(), context, errors);
  DumpLockTable("", table.get());
  if (FAILED(hr)) {
    Trace(traceStream_, "error unlocking files from obsolete LocalSave image in V1 lock table file: %s\n",
          file.ConvertToChar().c_str());
    return 1;
  }
  if (FAILED(WriteV1LockTable(file, table.get()))) {
    Trace(traceStream_, "error writing updated V1 lock table file: %s\n", file.ConvertToChar().c_str());
    return 1;
  }
  v1UpdateInProgress_ = 0;
  return 0;
}
