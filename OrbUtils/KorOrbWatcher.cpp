/*
 * Supplies default bodies that ignore their arguments and answer E_NOTIMPL, so a derived watcher
 * can override just the notifications it handles.
 */
#include "OrbUtils/KorOrbWatcher.h"

KorOrbWatcher::~KorOrbWatcher() = default;

HRESULT KorOrbWatcher::Start(std::uint64_t, int) {
  return E_NOTIMPL;
}

HRESULT KorOrbWatcher::StartFile(KorUnicodeString, std::uint64_t) {
  return E_NOTIMPL;
}

HRESULT KorOrbWatcher::UpdateStatus(int) {
  return E_NOTIMPL;
}

HRESULT KorOrbWatcher::PushError(KorUnicodeString&, KorUnicodeString&) {
  return E_NOTIMPL;
}

HRESULT KorOrbWatcher::EndFile() {
  return E_NOTIMPL;
}

HRESULT KorOrbWatcher::End() {
  return E_NOTIMPL;
}
