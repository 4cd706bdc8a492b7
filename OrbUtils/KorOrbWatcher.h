// KorOrbWatcher: the base of progress watchers of transfers. Every operation answers E_NOTIMPL until a
// derived class overrides it; the library itself calls none of them.
#pragma once

#include <cstdint>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbWatcher {
 public:
  KorOrbWatcher() = default;
  KorOrbWatcher(const KorOrbWatcher&) = default;
  KorOrbWatcher& operator=(const KorOrbWatcher&) = default;
  virtual ~KorOrbWatcher();

  // A transfer of `totalBytes` in `fileCount` files begins.
  virtual HRESULT Start(std::uint64_t totalBytes, int fileCount);
  // The file `name` of `size` bytes begins.
  virtual HRESULT StartFile(KorUnicodeString name, std::uint64_t size);
  // Progress of the current file, in the watcher's unit.
  virtual HRESULT UpdateStatus(int status);
  // The file `name` failed with the text `error`.
  virtual HRESULT PushError(KorUnicodeString& name, KorUnicodeString& error);
  virtual HRESULT EndFile();
  virtual HRESULT End();
};
