// KorOrbStreamHandlerManager: the entry to the process-wide stream handler cache
// (KorOrbStreamHandlerSessionManager), made on first use (thread-safe) and destroyed at process exit.
#pragma once

#include "ProtectedInterfaces/KorIOrbURLStreamHandler.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbStreamHandlerManager {
 public:
  // See KorOrbStreamHandlerSessionManager::GetStreamHandlerByType: `handler` carries a reference for
  // the caller, or is null when the type names no class. S_OK.
  static HRESULT GetStreamHandlerByType(const KorUnicodeString& type, KorIOrbURLStreamHandler*& handler);
};
