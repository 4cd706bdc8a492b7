/*
 * Gives the notifications bodies that ignore their arguments, so a plain KorOrbObserver can be
 * created and a derived class overrides just those it needs.
 */
#include "OrbCoreSession/KorOrbObserver.h"

KorOrbObserver::~KorOrbObserver() = default;

HRESULT KorOrbObserver::StartTransfert(KorListPtrKorOrbUrl&) {
  return E_NOTIMPL;
}

HRESULT KorOrbObserver::UpdateTransfert(KorListPtrKorOrbUrl&) {
  return E_NOTIMPL;
}

HRESULT KorOrbObserver::UpdateTransfert(unsigned int, unsigned int) {
  return E_NOTIMPL;
}

HRESULT KorOrbObserver::EndTransfert(unsigned char) {
  return E_NOTIMPL;
}

HRESULT KorOrbObserver::SetURLsToBeSent(const KorListPtrKorOrbUrl&) {
  return E_NOTIMPL;
}
