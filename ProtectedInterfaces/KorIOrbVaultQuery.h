// KorIOrbVaultQuery: asks a vault site about one URL; the result is handed to the caller unchanged.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbVaultQuery;

class KOR_ORB_API KorIOrbVaultQuery : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // The vault site's answer about `url` (0 for the dummy site means the URL is taken).
  virtual HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction) = 0;
};

// Tie of KorIOrbVaultQuery: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbVaultQuery : public KorTie<KorIOrbVaultQuery, Impl> {
 public:
  using KorTie<KorIOrbVaultQuery, Impl>::KorTie;
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction) override {
    return this->Implementation()->QueryUrl(url, transaction);
  }
};
