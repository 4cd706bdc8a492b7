// LocalFile::LockState: what KorOrbLocalFileLocker::IsLocalFileLockedByComponent answers about a local
// file and a (component, context) pair.
#pragma once

namespace LocalFile {

enum LockState : int {
  LockStateUnknown = 0,   // the URL has no file path, or no lock table serves the file's folder
  NotLocked = 1,          // no entry, or an entry without locks
  LockedByComponent = 2,  // one of the locks has the given component physical id
  LockedInContext = 3,    // no lock of the component, but one lock has the given context id
  LockedByOthers = 4      // locked only by other components in other contexts
};

}  // namespace LocalFile
