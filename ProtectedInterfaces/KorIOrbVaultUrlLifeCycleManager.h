// KorIOrbVaultUrlLifeCycleManager: making, cloning and releasing the URLs of a vault site, and the URL
// prefixes the site takes charge of.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbVaultUrlLifeCycleManager;

class KOR_ORB_API KorIOrbVaultUrlLifeCycleManager : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success `created` is a new URL of the vault site made from `pattern`, naming no stream yet (two
  // calls never give the same URL); no stream is written. On failure `created` is unchanged.
  virtual HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                          KorOrbTransaction* transaction) = 0;
  // On success `created` is a new URL made from `pattern` holding a copy of the stream of `source`.
  // E_NOTIMPL lets the caller perform the same effect itself (CreateUrlFromUrlPattern, then a copy).
  // On failure `created` is unchanged and no new stream is left behind.
  virtual HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                           KorOrbTransaction* transaction) = 0;
  // The caller no longer needs `url`: the site may remove its stream. S_OK when done (also when the
  // stream was already gone, if the site says so); a failure code leaves the stream as it was.
  virtual HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction) = 0;
  // Appends one newly allocated URL per prefix the site takes charge of; the caller owns and frees them.
  // The same prefixes are given at registration and at unregistration. Called at registration, before
  // any routed operation, and at unregistration (see KorIOrbSoftComponent.h for threads). A failure, or
  // no prefix at all, makes the registration fail.
  virtual HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) = 0;
};

// Tie of KorIOrbVaultUrlLifeCycleManager: forwards each operation to the implementation's operation of the
// same name.
template <class Impl>
class KorTieKorIOrbVaultUrlLifeCycleManager : public KorTie<KorIOrbVaultUrlLifeCycleManager, Impl> {
 public:
  using KorTie<KorIOrbVaultUrlLifeCycleManager, Impl>::KorTie;
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction) override {
    return this->Implementation()->CreateUrlFromUrlPattern(pattern, created, transaction);
  }
  HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction) override {
    return this->Implementation()->CloneURL(source, pattern, created, transaction);
  }
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction) override {
    return this->Implementation()->ReleaseURL(url, transaction);
  }
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) override {
    return this->Implementation()->UrlPrefixToRegister(prefixes);
  }
};
