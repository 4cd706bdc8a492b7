/*
 * Answers interface queries and refuses region locks on behalf of derived streams.
 */
#include "platform/KorSysTS/KorILockBytes2Object.h"

HRESULT KorILockBytes2Object::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_INVALIDARG;
  // Each face is cast explicitly because the two bases sit at different addresses, so a bare
  // `this` could hand out the wrong one.
  if (iid == IID_KorILockBytes2 || iid == IID_KorILockBytes) {
    *out = static_cast<KorILockBytes2*>(this);
  } else if (iid == IID_KorBaseUnknown) {
    *out = static_cast<KorBaseUnknown*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT KorILockBytes2Object::LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) {
  return STG_E_INVALIDFUNCTION;
}

HRESULT KorILockBytes2Object::UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) {
  return STG_E_INVALIDFUNCTION;
}
