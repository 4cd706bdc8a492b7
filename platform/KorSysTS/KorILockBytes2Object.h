// KorILockBytes2Object: a base for byte-stream implementations. It is both a KorBaseUnknown (one
// reference count, the last Release deletes) and a KorILockBytes2, and answers QueryInterface for
// IID_KorILockBytes2 and IID_KorILockBytes (the KorILockBytes2 face) and IID_KorBaseUnknown (the
// KorBaseUnknown face), each with one more reference; any other identifier gives E_NOINTERFACE and
// leaves *out untouched. LockRegion and UnlockRegion answer STG_E_INVALIDFUNCTION (no region locks);
// Purge answers S_OK. A derived class implements the other operations.
#pragma once

#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorILockBytes2Object : public KorBaseUnknown, public KorILockBytes2 {
 public:
  using KorBaseUnknown::QueryInterface;
  HRESULT QueryInterface(const IID& iid, void** out) override;
  unsigned long AddRef() override { return KorBaseUnknown::AddRef(); }
  unsigned long Release() override { return KorBaseUnknown::Release(); }

  HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
  HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
  HRESULT Purge() override { return S_OK; }

  // The KorILockBytes2 face of this object (no reference added).
  KorILockBytes2* AsLockBytes() { return this; }

 protected:
  KorILockBytes2Object() = default;
  ~KorILockBytes2Object() override = default;
};
