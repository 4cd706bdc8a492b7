/*
 * Passes each call on to the process-wide lock engine and hands its answer back unchanged. The
 * engine is looked up again for every call, and the lookup creates one when none exists, so a
 * facade object can be made early, copied or dropped without touching the lock tables. The time
 * texts are the exception: they come from a static function and need no engine.
 */
#include "OrbUtils/KorOrbLocalFileLocker.h"

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"

namespace {
// The reference is good for the current call only. ReleaseLocalStorageLocker destroys the engine,
// so a reference kept across calls could dangle, while a new lookup finds or makes a live one. No
// null test is needed, because GetStreamLocker fills an empty slot before it answers.
KorOrbLocalStorageStreamLocker& Engine() {
  return *KorOrbLocalStorageStreamLocker::GetStreamLocker();
}
}  // namespace

HRESULT KorOrbLocalFileLocker::LockLocalFile(const KorOrbUrl& url, const KorUuid& component, const KorUuid& context) {
  return Engine().LockLocalFile(url, component, context);
}

HRESULT KorOrbLocalFileLocker::LockLocalFileToContexts(const KorOrbUrl& url, const KorUuid& component) {
  return Engine().LockLocalFileToContexts(url, component);
}

HRESULT KorOrbLocalFileLocker::UnlockLocalFile(const KorOrbUrl& url, const KorUuid& component,
                                               const KorUuid& context, KorArkSR<KorError>& error) {
  return Engine().UnlockLocalFile(url, component, context, error);
}

HRESULT KorOrbLocalFileLocker::UnlockLocalFileFromContexts(const KorOrbUrl& url, const KorUuid& component,
                                                           KorArkList<KorError>& errors) {
  return Engine().UnlockLocalFileFromContexts(url, component, errors);
}

HRESULT KorOrbLocalFileLocker::UnlockLocalFilesFromContext(const KorUuid& context, KorArkList<KorError>& errors) {
  return Engine().UnlockLocalFilesFromContext(context, errors);
}

unsigned char KorOrbLocalFileLocker::IsLocalFileLocked(const KorOrbUrl& url) {
  return Engine().IsLocalFileLocked(url);
}

LocalFile::LockState KorOrbLocalFileLocker::IsLocalFileLockedByComponent(const KorOrbUrl& url,
                                                                         const KorUuid& component,
                                                                         const KorUuid& context) {
  return Engine().IsLocalFileLockedByComponent(url, component, context);
}

HRESULT KorOrbLocalFileLocker::IsLocalFileRemovable(const KorOrbUrl& url, const KorUuid& component,
                                                    const KorUuid& context, unsigned char& removable) {
  return Engine().IsLocalFileRemovable(url, component, context, removable);
}

HRESULT KorOrbLocalFileLocker::RemoveObsoleteFileLock(const KorOrbUrl& url) {
  return Engine().RemoveObsoleteFileLock(url);
}

void KorOrbLocalFileLocker::RecordLockingContext(const KorUuid& context) {
  // The context lives in the engine of the moment. After ReleaseLocalStorageLocker the next call
  // works on a newly made engine, so contexts must be recorded again.
  Engine().RecordLockingContext(context);
}

void KorOrbLocalFileLocker::SetMoveContext(unsigned char on) {
  Engine().SetMoveContext(on);
}

HRESULT KorOrbLocalFileLocker::StreamToLockFile(unsigned char resetModified) {
  return Engine().StreamToLockFile(resetModified);
}

KorUnicodeString KorOrbLocalFileLocker::GetLockDirectory() {
  // The engine answers with a reference to its own member; returning by value gives the caller a
  // copy that survives a folder switch or the engine's release.
  return Engine().GetLockDirectory();
}

KorUnicodeString KorOrbLocalFileLocker::GetCurrentTimes(KorUnicodeString& utc) {
  // Called on the class, so asking for the time does not bring an engine into being.
  return KorOrbLocalStorageStreamLocker::GetCurrentTimes(utc);
}

int KorOrbLocalFileLocker::DumpLockFile(const KorUnicodeString& folder, const KorUnicodeString& output) const {
  // The const covers the facade alone; the engine reached here is not const and its state can
  // change during a dump.
  return Engine().DumpLockFile(folder, output);
}

int KorOrbLocalFileLocker::DumpV1LockFile(const KorUnicodeString& folder, const KorUnicodeString& output) const {
  return Engine().DumpV1LockFile(folder, output);
}

int KorOrbLocalFileLocker::UpdateV1LockFile(const KorUnicodeString& folder, const KorUuid& newComponent,
                                            const KorUnicodeString& output) const {
  return Engine().UpdateV1LockFile(folder, newComponent, output);
}

HRESULT KorOrbLocalFileLocker::UpdateTmpTestPath(const KorUnicodeString& filePath,
                                                 const KorUnicodeString& oldTemporaryFolder, KorOrbUrl& url) {
  return Engine().UpdateTmpTestPath(filePath, oldTemporaryFolder, url);
}
