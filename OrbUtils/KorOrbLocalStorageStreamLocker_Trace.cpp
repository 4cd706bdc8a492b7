// The engine's trace lines: table dumps and lock operations.
#include <string>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkHex.h"

namespace {
constexpr const char* kDashes = "--------------------------------------------------";
}  // namespace

// Names a table key in the traces: protocol "file", an empty site and identifier "/d/f" give
// "file||/d/f".
std::string KorOrbLocalStorageStreamLocker::KeyText(const KorOrbUrl& url) {
  return url.GetProtocol().ConvertToChar() + "|" + url.GetSite().ConvertToChar() + "|" +
         url.GetIdentifier().ConvertToChar();
}

// Looks only among the tables already in tables_, and gives null when the lock directory has none
// there. The caller gets a plain pointer and no reference of its own.
KorRuxLSharedLockTable* KorOrbLocalStorageStreamLocker::CurrentTable() {
  KorArkSR<KorRuxLSharedLockTable>* found = tables_.Find(GetLockDirectory());
  return found ? found->get() : nullptr;
}

// `heading` is a format string and must hold exactly one %s, for the file. The time is written
// without a line end, so the caller's next trace has to finish the line.
void KorOrbLocalStorageStreamLocker::TraceFileAndTime(const char* heading, const KorUnicodeString& file) {
  KorUnicodeString utc;
  GetCurrentTimes(utc);
  Trace(traceStream_, heading, file.ConvertToChar().c_str());
  Trace(traceStream_, " [utc %s]", utc.ConvertToChar().c_str());
}

void KorOrbLocalStorageStreamLocker::TraceLockLine(const KorOrbLocalStorageLockId& lockId) {
  if (!traceLocks_) return;
  Trace(traceStream_, "   (Component PhysicalId: %s | ContextId: %s)\n",
        KorArk::UuidToHex(lockId.componentPhysicalId, 0).c_str(), KorArk::UuidToHex(lockId.contextId, 0).c_str());
}

// Accepts null and an empty set alike; both read "(no lockers)".
void KorOrbLocalStorageStreamLocker::TraceLockSet(const KorOrbLocalStorageLockSet* locks) {
  if (!traceLocks_) return;
  if (locks == nullptr || locks->IsEmpty()) {
    Trace(traceStream_, "   (no lockers)\n");
    return;
  }
  for (const KorOrbLocalStorageLockId& lock : *locks) TraceLockLine(lock);
}

// Needs both trace flags, as a dump can be long. A null table is shown as "No entry", and a null
// or empty title leaves only the dashes.
void KorOrbLocalStorageStreamLocker::DumpLockTable(const char* title, const KorRuxLSharedLockTable* table) {
  if (!traceLocks_ || !traceLockTable_) return;
  if (title != nullptr && *title != '\0') {
    Trace(traceStream_, "%s> %s\n", kDashes, title);
  } else {
    Trace(traceStream_, "%s\n", kDashes);
  }
  const int count = table ? table->entries.Size() : 0;
  if (count == 0) {
    Trace(traceStream_, " No entry\n");
  } else {
    Trace(traceStream_, " %d %s\n", count, count < 2 ? "entry" : "entries");
  }
  if (table) {
    for (const auto& [url, locks] : table->entries) {
      // Such an entry can be left by UnlockContextFromTable when the release of a file failed.
      if (locks.IsEmpty()) {
        Trace(traceStream_, "LocalStorage path %s locked by nothing but still in table !\n", KeyText(url).c_str());
        continue;
      }
      Trace(traceStream_, "LocalStorage path %s locked by:\n", KeyText(url).c_str());
      TraceLockSet(&locks);
    }
  }
  Trace(traceStream_, "%s\n\n", kDashes);
}

// Dumps the table of the lock directory in force at the call. Inside InFileFolder that is the
// folder switched to, so the dump has to come before the switch back.
void KorOrbLocalStorageStreamLocker::DumpCurrent(const char* title) {
  if (const KorRuxLSharedLockTable* table = CurrentTable()) {
    DumpLockTable(title, table);
  } else {
    Trace(traceStream_, " Lock table cannot be retrieved !\n");
  }
}

// Writes one line made of `verb`, the path and `what`, then the lockers. "Locking" and "with Lock
// ID" give "Locking LocalStorage path: /d/f with Lock ID:". With a lock id, that id is printed;
// with null, the holders found in the table are listed instead.
void KorOrbLocalStorageStreamLocker::TraceLockOperation(const KorOrbUrl& url, const char* verb, const char* what,
                                                        const KorOrbLocalStorageLockId* lockId) {
  if (!traceLocks_) return;
  const KorRuxLSharedLockTable* table = CurrentTable();
  if (table == nullptr) {
    Trace(traceStream_, " Lock table cannot be retrieved !\n");
    return;
  }
  KorArkFilePath path;
  if (FAILED(KorOrbUtils::FromUrlToPath(url, path))) {
    Trace(traceStream_, " failed converting Url (%s,%s,%s) to a file path!\n", url.GetProtocol().ConvertToChar().c_str(),
          url.GetSite().ConvertToChar().c_str(), url.GetIdentifier().ConvertToChar().c_str());
    return;
  }
  const KorOrbLocalStorageLockSet* locks = table->entries.Find(url);
  // The order of the tests matters: once this one has failed with a null `lockId`, `locks` cannot
  // be null, so the next test may use it and the last branch has holders to list.
  if (lockId == nullptr && locks == nullptr) {
    Trace(traceStream_, "%s LocalStorage path: %s not referenced in table\n", verb, path.c_str());
  } else if (lockId == nullptr && locks->IsEmpty()) {
    Trace(traceStream_, "%s LocalStorage path: %s locked by nothing but still in table !\n", verb, path.c_str());
  } else {
    Trace(traceStream_, "%s LocalStorage path: %s %s:\n", verb, path.c_str(), what);
    if (lockId) {
      TraceLockLine(*lockId);
    } else {
      TraceLockSet(locks);
    }
  }
}
