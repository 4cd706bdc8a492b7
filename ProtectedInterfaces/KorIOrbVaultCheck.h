// KorIOrbVaultCheck: checks a list of URLs of a vault site.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbVaultCheck;

class KOR_ORB_API KorIOrbVaultCheck : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // Fills `reports` for `urls`; the result is handed to the caller.
  virtual HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports) = 0;
};

// Tie of KorIOrbVaultCheck: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbVaultCheck : public KorTie<KorIOrbVaultCheck, Impl> {
 public:
  using KorTie<KorIOrbVaultCheck, Impl>::KorTie;
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports) override {
    return this->Implementation()->CheckURLs(urls, reports);
  }
};
