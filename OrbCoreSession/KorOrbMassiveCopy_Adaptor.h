// KorOrbMassiveCopy_Adaptor: a ready-made base for a vault site's massive copier. It counts references
// and answers both massive-copy identifiers; both Copy forms answer E_NOTIMPL until overridden.
//
//   class MyCopier : public KorOrbMassiveCopy_Adaptor { HRESULT Copy(const KorArkArray<KorOrbUrl>&, ...)
//   override; }; KorArkSR<KorIOrbMassiveCopy> copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(new MyCopier);
#pragma once

#include <atomic>
#include <cstdint>

#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbMassiveCopy_Adaptor : public KorIOrbMassiveCopy2 {
 public:
  // One reference, the creator's.
  KorOrbMassiveCopy_Adaptor() = default;
  // A copy is a new object with one reference (its creator's); assignment keeps the target's count.
  // (Copying the count would give an object references nobody holds, or take away held ones.)
  KorOrbMassiveCopy_Adaptor(const KorOrbMassiveCopy_Adaptor&) : KorOrbMassiveCopy_Adaptor() {}
  KorOrbMassiveCopy_Adaptor& operator=(const KorOrbMassiveCopy_Adaptor&) { return *this; }

  // IID_KorIOrbMassiveCopy and IID_KorIOrbMassiveCopy2: *out = this with one more reference, S_OK. Any
  // other identifier: *out = null, E_NOINTERFACE. REQUIRES: out != nullptr.
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  // The count after the change; the Release that drops the last reference destroys the object.
  unsigned long AddRef() override;
  unsigned long Release() override;

  // E_NOTIMPL.
  HRESULT Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveCopy::ErrorBehavior behaviour) override;
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
               const KorOrbMassiveCopyStatus* status, unsigned char behaviour) override;

  virtual ~KorOrbMassiveCopy_Adaptor();

 private:
  std::atomic<std::uint32_t> refs_{1};
};
