// KorRuxLSharedLockTable: the lock table of one local storage folder, in memory: for each local file
// (named by its "file" URL) the set of locks held on it. Reference counted (KorArkSharable); the engine
// (KorOrbLocalStorageStreamLocker) holds one reference on the table of each folder it opened.
//
// An entry may hold an empty set: the file's last lock was released but deleting the file failed.
// Entries keep the order in which they were added (the order of the lock table file when read from
// one); the locks of an entry are kept in ascending order (KorArkOSet). No locking of its own.
#pragma once

#include "OrbUtils/KorOrbLocalStorageLockId.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkOHMap.h"
#include "platform/KorArk/KorArkOSet.h"
#include "platform/KorArk/KorArkSharable.h"
#include "platform/sysbase0/KorOrbExport.h"

using KorOrbLocalStorageLockSet = KorArkOSet<KorOrbLocalStorageLockId>;
using KorOrbLocalStorageLockEntries = KorArkOHMap<KorOrbUrl, KorOrbLocalStorageLockSet>;

class KOR_ORB_API KorRuxLSharedLockTable : public KorArkSharable {
 public:
  KorRuxLSharedLockTable() = default;

  // 1 when the table changed since it was last written (or was never written after a change); 0 when
  // made. Set by whoever changes `entries`.
  unsigned char modified = 0;
  // Local file URL -> its locks.
  KorOrbLocalStorageLockEntries entries;
};
