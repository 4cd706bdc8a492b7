// KorIOrbMassiveGetExtFactory: a factory of massive copiers (downloads) beside the vault access.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbMassiveGetExtFactory;

class KOR_ORB_API KorIOrbMassiveGetExtFactory : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // `copier` receives a new massive copier with a reference for the caller, or null (also on failure).
  // Consulted only for components without KorIOrbVaultAccess.
  virtual HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) = 0;
};

// Tie of KorIOrbMassiveGetExtFactory: forwards each operation to the implementation's operation of the same
// name.
template <class Impl>
class KorTieKorIOrbMassiveGetExtFactory : public KorTie<KorIOrbMassiveGetExtFactory, Impl> {
 public:
  using KorTie<KorIOrbMassiveGetExtFactory, Impl>::KorTie;
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) override {
    return this->Implementation()->CreateCopy(copier, transaction);
  }
};
