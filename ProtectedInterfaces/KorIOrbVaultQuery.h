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
  // The vault site's answer about `url`, handed to the caller unchanged: S_OK when the URL names a stream
  // that exists, S_FALSE when it is free (no such stream), a failure code when the site cannot tell
  // (unreachable, access refused). The dummy site reads its own 0 as "the URL is taken".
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
