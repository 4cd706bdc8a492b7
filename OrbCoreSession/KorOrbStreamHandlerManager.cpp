/*
 * Answers each request from one function-local static cache, so a handler made for one caller
 * stays available to later ones.
 */
#include "OrbCoreSession/KorOrbStreamHandlerManager.h"

#include "OrbCoreSession/KorOrbStreamHandlerSessionManager.h"

HRESULT KorOrbStreamHandlerManager::GetStreamHandlerByType(const KorUnicodeString& type,
                                                           KorIOrbURLStreamHandler*& handler) {
  static KorOrbStreamHandlerSessionManager cache;
  return cache.GetStreamHandlerByType(type, handler);
}
