// KorIOrbSoftComponentLifeCycle: start and stop of a vault-site component. The registry calls Init once,
// right after creation, and Shutdown once, when the site is unregistered; a component without this
// interface is never kept.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbSoftComponentLifeCycle;

class KOR_ORB_API KorIOrbSoftComponentLifeCycle : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // Called once after creation, before any other operation, with the descriptor's properties and
  // resources ("System.Name" included, "System.ComponentClass" excluded); the table is borrowed for the
  // call (copy what is kept; resources kept need a reference of their own). On failure the registry
  // releases the component and registers nothing: the site must not have started anything that outlives
  // its last Release.
  virtual HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters) = 0;
  // Called once at unregistration, after the site's prefixes are removed, with a copy of the same table;
  // its result is the unregistration's. No operation of the site runs meanwhile or is called afterwards
  // (only Release). A site ends its own background work here.
  virtual HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters) = 0;
};

// Tie of KorIOrbSoftComponentLifeCycle: forwards each operation to the implementation's operation of the same
// name.
template <class Impl>
class KorTieKorIOrbSoftComponentLifeCycle : public KorTie<KorIOrbSoftComponentLifeCycle, Impl> {
 public:
  using KorTie<KorIOrbSoftComponentLifeCycle, Impl>::KorTie;
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters) override {
    return this->Implementation()->Init(initParameters);
  }
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters) override {
    return this->Implementation()->Shutdown(shutdownParameters);
  }
};
