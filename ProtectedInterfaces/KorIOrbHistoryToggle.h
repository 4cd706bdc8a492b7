// KorIOrbHistoryToggle: switches the keeping of stream history of a vault site on or off. The library
// declares it for vault sites and never calls it.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbHistoryToggle;

class KOR_ORB_API KorIOrbHistoryToggle : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // `enabled` 1 keeps history, 0 does not. S_OK when the site now does so; E_NOTIMPL when it keeps none.
  virtual HRESULT ToggleHistory(unsigned char enabled) = 0;
};

// Tie of KorIOrbHistoryToggle: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbHistoryToggle : public KorTie<KorIOrbHistoryToggle, Impl> {
 public:
  using KorTie<KorIOrbHistoryToggle, Impl>::KorTie;
  HRESULT ToggleHistory(unsigned char enabled) override {
    return this->Implementation()->ToggleHistory(enabled);
  }
};
