// KorIOrbMassiveSendExtFactory: a factory of massive senders (uploads).
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbMassiveSendExtFactory;

class KOR_ORB_API KorIOrbMassiveSendExtFactory : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // `sender` receives a new massive sender with a reference for the caller, or null (also on failure).
  // The result is not looked at; only the pointer is.
  virtual HRESULT CreateSend(KorIOrbMassiveSend*& sender, KorOrbTransaction* transaction) = 0;
};

// Tie of KorIOrbMassiveSendExtFactory: forwards each operation to the implementation's operation of the same
// name.
template <class Impl>
class KorTieKorIOrbMassiveSendExtFactory : public KorTie<KorIOrbMassiveSendExtFactory, Impl> {
 public:
  using KorTie<KorIOrbMassiveSendExtFactory, Impl>::KorTie;
  HRESULT CreateSend(KorIOrbMassiveSend*& sender, KorOrbTransaction* transaction) override {
    return this->Implementation()->CreateSend(sender, transaction);
  }
};
