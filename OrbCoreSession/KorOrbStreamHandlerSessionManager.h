// KorOrbStreamHandlerSessionManager: a cache of stream handler components by type name. A type is made
// once (KorCreateClassInstance with the type name as class name) and its handler handed out again to
// every later request; a type that cannot be made is not cached and is tried again next time.
//
// The cache holds one reference on each handler. Not locked: use from one thread at a time.
#pragma once

#include <vector>

#include "ProtectedInterfaces/KorIOrbURLStreamHandler.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbStreamHandlerSessionManager {
 public:
  KorOrbStreamHandlerSessionManager() = default;
  // Copies share the handlers, each with references of its own.
  KorOrbStreamHandlerSessionManager(const KorOrbStreamHandlerSessionManager& other);
  KorOrbStreamHandlerSessionManager& operator=(const KorOrbStreamHandlerSessionManager& other);
  // Releases every cached handler.
  ~KorOrbStreamHandlerSessionManager();

  // `handler` = the handler of `type` with a reference for the caller, made and cached on the first
  // request. When no component of that class name can be made, `handler` is null and nothing is cached.
  // Answers S_OK in both cases.
  HRESULT GetStreamHandlerByType(const KorUnicodeString& type, KorIOrbURLStreamHandler*& handler);

 private:
  void ReleaseAll();

  KorArkArray<KorUnicodeString> types_;
  // One per type, at the same position.
  std::vector<KorIOrbURLStreamHandler*> handlers_;
};
