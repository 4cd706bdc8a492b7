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
  // Appends to `reports` one report per URL of `urls`, in list order (the report says whether the stream
  // is there and sound); the result is handed to the caller unchanged: S_OK when every URL was checked,
  // a failure when the site could not check them (reports added so far stay). May run concurrently.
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
