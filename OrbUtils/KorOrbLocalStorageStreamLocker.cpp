// The engine's life, its folders and tables, writing the modified tables, and the time texts.
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"

#include <cstdarg>
#include <memory>
#include <mutex>

#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkFS.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorFileServices.h"

namespace {

constexpr const char* kModule = "KorOrbLocalStorageStreamLocker";

// The process's engine and the key of ReleaseLocalStorageLocker.
struct EngineSlot {
  // Guards `engine` only; `key` is written once under keyOnce, and call_once makes that write
  // visible to every later caller.
  std::mutex mutex;
  std::unique_ptr<KorOrbLocalStorageStreamLocker> engine;
  std::once_flag keyOnce;
  void* key = nullptr;
};
EngineSlot& Slot() {
  static EngineSlot slot;
  return slot;
}

KorUnicodeString FolderOf(const KorUnicodeString& file) {
  return KorArkFS::GetPathPart(KorArkFilePath(file), KorArkFS::kPathPartFolder).ToUnicodeString();
}

}  // namespace

KorOrbLocalStorageStreamLocker::Switches KorOrbLocalStorageStreamLocker::Switches::FromEnvironment() {
  Switches s;
  // Only the presence of the variable counts, not its text: a value of "0" switches the inhibition
  // on as well. The same holds for the lock table trace below.
  s.inhibitRemoval = KorGetEnv("ORB_INHIBATE_LOCAL_STORAGE_REMOVAL") ? 1 : 0;
  s.traceLocks = KorOrbEnv::env().dumpLocalStorageLocks;
  s.traceLockTable = KorGetEnv("ORB_DUMP_LOCAL_STORAGE_LOCK_TABLE") ? 1 : 0;
  s.manageMultipleFolders = KorOrbEnv::env().manageMultipleLsFolders;
  return s;
}

KorOrbLocalStorageStreamLocker::KorOrbLocalStorageStreamLocker(const Switches& switches)
    : inhibitRemoval_(switches.inhibitRemoval),
      traceLocks_(switches.traceLocks),
      traceLockTable_(switches.traceLockTable),
      manageMultipleFolders_(switches.manageMultipleFolders) {}

KorOrbLocalStorageStreamLocker::~KorOrbLocalStorageStreamLocker() = default;

KorOrbLocalStorageStreamLocker* KorOrbLocalStorageStreamLocker::GetStreamLocker() {
  EngineSlot& slot = Slot();
  std::lock_guard<std::mutex> hold(slot.mutex);
  // The switches are read when an engine is made, so this engine does not notice a later change of
  // the environment. The pointer handed out stays owned by the slot and is valid until
  // ReleaseLocalStorageLocker.
  if (!slot.engine) slot.engine = std::make_unique<KorOrbLocalStorageStreamLocker>(Switches::FromEnvironment());
  return slot.engine.get();
}

void ReleaseLocalStorageLocker(void* key) {
  EngineSlot& slot = Slot();
  // The first caller's key becomes the valid one, whatever it is. Later calls must bring the same
  // key, or the engine is neither written nor destroyed.
  std::call_once(slot.keyOnce, [&] { slot.key = key; });
  if (key != slot.key) {
    KorArk::LogError(KorArk::kLogSeverityCritical, kModule, __LINE__, "LSLOCKTAB01",
                     "ReleaseLocalStorageLocker called with another key than its first call: the local storage "
                     "lock engine is left as it is");
    return;
  }
  std::unique_ptr<KorOrbLocalStorageStreamLocker> engine;
  {
    std::lock_guard<std::mutex> hold(slot.mutex);
    // The engine is taken out under the mutex but written after it is released, since std::mutex
    // is not recursive and a GetStreamLocker call during the writing would block. Such a call
    // makes a new engine instead. A second release with the right key finds the slot empty and
    // does nothing.
    engine = std::move(slot.engine);
  }
  if (engine) engine->StreamToLockFile(1);
}

// ---- folders ---------------------------------------------------------------------------------------

const KorUnicodeString& KorOrbLocalStorageStreamLocker::GetLockDirectory() const {
  return lockFolder_;
}

KorRuxLSharedLockTable* KorOrbLocalStorageStreamLocker::GetStorageLockTable(const KorUnicodeString& folder) {
  // Without multiple folders, asking for another folder is an ordinary case and gets null
  // silently; past this line a missing table is logged as critical.
  if (!manageMultipleFolders_ && folder != GetLockDirectory()) return nullptr;
  const KorArkSR<KorRuxLSharedLockTable>* found = tables_.Find(folder);
  if (found == nullptr || !*found) {
    // Tells an entry with an empty table pointer from a folder that was never registered.
    const char* text = found ? "no LS lock table accessible for path " : "no LS lock table registered for path ";
    KorArk::LogError(KorArk::kLogSeverityCritical, kModule, __LINE__, "LSLOCKTAB01",
                     std::string(text) + folder.ConvertToChar());
    return nullptr;
  }
  return found->get();
}

HRESULT KorOrbLocalStorageStreamLocker::LocateLockTableFile(const KorUnicodeString& folder,
                                                            KorUnicodeString& file) const {
  QenSysPath path(folder);
  // Checks the folder only, not the lock table file, which may not exist yet; on refusal `file` is
  // unchanged.
  if (!path.Exists(0) || !path.IsDirectory(0) || !path.CanRead(0)) return E_INVALIDARG;
  file = KorArkFS::Combine(KorArkFilePath(folder), kLockFileName).ToUnicodeString();
  return S_OK;
}

HRESULT KorOrbLocalStorageStreamLocker::OpenLockFolder(const KorUnicodeString& folder) {
  KorUnicodeString copy = folder;
  // The folder keeps its "/" separators: they are the native ones here.
  if (HRESULT hr = KorOrbUtils::ExpandPath(&copy); FAILED(hr)) return hr;
  if (copy == GetLockDirectory()) return S_OK;
  KorUnicodeString file;
  // Must precede SetLockFilePath: an unusable folder then leaves the current one in force.
  if (HRESULT hr = LocateLockTableFile(copy, file); FAILED(hr)) return hr;
  SetLockFilePath(file);
  // The key is the folder text derived from the file path, the same text GetLockDirectory answers,
  // so lookups by current folder match it exactly.
  const KorUnicodeString key = lockFolder_;
  HRESULT hr = S_OK;
  if (!tables_.Contains(key)) {  // a table already there is kept as it stands: its unsaved changes stay
    KorRuxLSharedLockTable* table = tables_.Put(key, KorArkMakeSharable<KorRuxLSharedLockTable>()).get();
    // A folder without a lock table file is no error: its table stays as newly made and hr stays
    // S_OK.
    if (KorFileAccess(file, 0) == 0) hr = ReadLockTable(lockFilePath_, table);
  }
  DumpCurrent("from current lstorinfo.log");
  return hr;
}

HRESULT KorOrbLocalStorageStreamLocker::SwitchLockFolder(const KorUnicodeString& folder) {
  // Tested before the multiple-folder rule, so staying in the current folder is accepted in either
  // mode. S_FALSE tells the caller that no switch took place.
  if (folder == GetLockDirectory()) return S_FALSE;
  if (!manageMultipleFolders_) return E_UNEXPECTED;
  // Table keys are expanded folder texts. A folder written with references is not found here and
  // goes through OpenLockFolder, which expands it and keeps a table already registered.
  if (!tables_.Contains(folder)) return OpenLockFolder(folder);
  SetLockFilePath(KorArkFS::Combine(KorArkFilePath(folder), kLockFileName).ToUnicodeString());
  return lockFilePath_.IsEmpty() ? E_INVALIDARG : S_OK;
}

// The folder is derived from the file here, so the two members cannot drift apart.
void KorOrbLocalStorageStreamLocker::SetLockFilePath(const KorUnicodeString& file) {
  lockFilePath_ = file;
  lockFolder_ = FolderOf(file);
}

HRESULT KorOrbLocalStorageStreamLocker::StreamToLockFile(unsigned char resetModified) {
  for (auto& [folder, table] : tables_) {
    if (!table || !table->modified) continue;
    // Built from the table's key and not from lockFilePath_, because tables of folders other than
    // the current one are written too.
    KorUnicodeString file = KorArkFS::Combine(KorArkFilePath(folder), kLockFileName).ToUnicodeString();
    // The first failure ends the loop. With three modified tables and a failure on the second, the
    // first is already written and the third is not tried.
    if (HRESULT hr = WriteLockTable(file, table.get(), resetModified); FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- times -----------------------------------------------------------------------------------------

KorUnicodeString KorOrbLocalStorageStreamLocker::GetCurrentTimes(KorUnicodeString& utc) {
  return FormatTimes(KorTime::Now(), utc);
}

KorUnicodeString KorOrbLocalStorageStreamLocker::FormatTimes(const KorTime& time, KorUnicodeString& utc) {
  // Milliseconds are not padded: 7 gives ".7" and 70 gives ".70", so the last part is a count and
  // not a decimal fraction. Both texts use the same `time` and therefore name the same instant.
  const std::string milliseconds = "." + std::to_string(time.Milliseconds());
  utc += KorUnicodeString(time.Format("%Y-%m-%d-%H.%M.%S", KorTzUtc) + milliseconds);
  return KorUnicodeString(time.Format("%Y-%m-%d-%H.%M.%S", KorTzLocal) + milliseconds);
}

void KorOrbLocalStorageStreamLocker::Trace(std::FILE* stream, const char* format, ...) {
  // A null stream turns the trace off, so callers need no test of their own.
  if (stream == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}
