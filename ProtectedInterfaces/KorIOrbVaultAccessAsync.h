// KorIOrbVaultAccessAsync: the asynchronous download entry of a vault site.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbVaultAccessAsync;

class KOR_ORB_API KorIOrbVaultAccessAsync : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success `copier` receives a new asynchronous copier with a reference for the caller, or stays null
  // when the site has none (the download of its items is then skipped or answers E_NOTIMPL). On failure
  // `copier` is null. May be called from several threads at once.
  virtual HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier) = 0;
};

// Tie of KorIOrbVaultAccessAsync: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbVaultAccessAsync : public KorTie<KorIOrbVaultAccessAsync, Impl> {
 public:
  using KorTie<KorIOrbVaultAccessAsync, Impl>::KorTie;
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier) override {
    return this->Implementation()->CreateCopyAsync(copier);
  }
};
