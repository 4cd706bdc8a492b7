// KorIOrbSoftComponentTransactionManager: tells a vault site where a transaction starts and ends. Each is
// called at most once per component and transaction; their results are ignored.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbSoftComponentTransactionManager;

class KOR_ORB_API KorIOrbSoftComponentTransactionManager : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // The transaction reaches this component for the first time, before the operation that carries it.
  // `transaction` is borrowed and stays valid until EndTransaction. The result is ignored.
  virtual HRESULT StartTransaction(KorOrbTransaction* transaction) = 0;
  // The transaction ends; only components that saw StartTransaction are told. The result is ignored.
  virtual HRESULT EndTransaction(KorOrbTransaction* transaction) = 0;
};

// Tie of KorIOrbSoftComponentTransactionManager: forwards each operation to the implementation's operation of
// the same name.
template <class Impl>
class KorTieKorIOrbSoftComponentTransactionManager
    : public KorTie<KorIOrbSoftComponentTransactionManager, Impl> {
 public:
  using KorTie<KorIOrbSoftComponentTransactionManager, Impl>::KorTie;
  HRESULT StartTransaction(KorOrbTransaction* transaction) override {
    return this->Implementation()->StartTransaction(transaction);
  }
  HRESULT EndTransaction(KorOrbTransaction* transaction) override {
    return this->Implementation()->EndTransaction(transaction);
  }
};
