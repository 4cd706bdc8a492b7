// KorOrbMassiveSend_Adaptor: a ready-made base for a vault site's massive sender. It counts references;
// QueryInterface is left to the derived class (which knows which send versions it offers), and every
// Send form answers E_NOTIMPL until overridden.
#pragma once

#include <atomic>
#include <cstdint>

#include "ProtectedInterfaces/KorIOrbMassiveSend2.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbMassiveSend_Adaptor : public KorIOrbMassiveSend2 {
 public:
  // One reference, the creator's.
  KorOrbMassiveSend_Adaptor() = default;
  // A copy is a new object with one reference (its creator's); assignment keeps the target's count.
  // (Copying the count would give an object references nobody holds, or take away held ones.)
  KorOrbMassiveSend_Adaptor(const KorOrbMassiveSend_Adaptor&) : KorOrbMassiveSend_Adaptor() {}
  KorOrbMassiveSend_Adaptor& operator=(const KorOrbMassiveSend_Adaptor&) { return *this; }

  HRESULT QueryInterface(const GUID& iid, void** out) override = 0;
  // The count after the change; the Release that drops the last reference destroys the object.
  unsigned long AddRef() override;
  unsigned long Release() override;

  // E_NOTIMPL.
  HRESULT Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveSend::ErrorBehavior behaviour) override;
  // E_NOTIMPL: the list form with a progress observer.
  virtual HRESULT Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                       KorOrbObserver& observer, unsigned char flag, const KorOrbMassiveCopyStatus* status,
                       KorIOrbMassiveSend::ErrorBehavior behaviour);
  // E_NOTIMPL.
  HRESULT Send(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorMD5>& digests,
               const KorArkArray<KorOrbUrl>& targets, KorOrbObserver& observer, unsigned char flag,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveSend::ErrorBehavior behaviour) override;

  virtual ~KorOrbMassiveSend_Adaptor();

 private:
  std::atomic<std::uint32_t> refs_{1};
};
