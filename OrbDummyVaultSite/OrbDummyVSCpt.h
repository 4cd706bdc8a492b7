// OrbDummyVSCpt: the library's minimal vault site. It takes charge of the URL prefix "cache://cache/",
// names itself, and makes new URLs under its prefix; every stream operation answers E_NOTIMPL. It is
// made by class name ("OrbDummyVSCpt") once a caller registers a descriptor of that class, and answers
// six interfaces through ties: KorIOrbSoftComponent, KorIOrbSoftComponentLifeCycle, KorIOrbVaultAccess,
// KorIOrbVaultQuery, KorIOrbVaultUrlLifeCycleManager and KorIOrbHardLinkManager (no other vault-site
// interface, KorIOrbVaultCheck in particular).
//
// Classes that need URL creation only derive from it and override what they offer; every operation is
// virtual, and CreateUrlFromUrlPattern asks the object's own QueryUrl whether a new URL is taken.
// Not locked: the registry drives Init and Shutdown from one thread; the other operations read only.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API OrbDummyVSCpt : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  // An empty prefix URL until Init.
  OrbDummyVSCpt() = default;
  ~OrbDummyVSCpt() override = default;

  // Creation goes through the creation function registered under the class name: always null.
  static OrbDummyVSCpt* CreateItself() { return nullptr; }

  // "DummyVaultSite" and "1.1.1.1".
  virtual KorUnicodeString Get_ComponentName() const;
  virtual KorUnicodeString Get_Version() const;
  // E_NOTIMPL; `value` untouched.
  virtual HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const;
  // E_NOTIMPL.
  virtual HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const;
  // Sets the prefix URL to "cache://cache/" (protocol "cache", site "cache", empty identifier); the
  // table is not read. S_OK.
  virtual HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters);
  // S_OK.
  virtual HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters);

  // E_NOTIMPL, out-parameters untouched.
  virtual HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                 KorOrbTransaction* transaction);
  virtual HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const;
  virtual HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const;
  virtual HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const;
  virtual HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  virtual HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;
  virtual HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);

  // `created` = KorOrbUrlUtils::MergeUrlFromReference(pattern, prefix URL). When this object's QueryUrl
  // answers 0 for it (the URL is taken), `created` is remade from an empty identifier under the prefix
  // (a fresh UUID leaf) and S_FALSE is answered; otherwise S_OK.
  virtual HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                          KorOrbTransaction* transaction);
  // E_NOTIMPL, out-parameters untouched.
  virtual HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                           KorOrbTransaction* transaction);
  virtual HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  // Appends one new copy of the prefix URL, owned by the caller. S_OK.
  virtual HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes);
  // E_NOTIMPL, out-parameters untouched.
  virtual HRESULT SupportLargeFile(const KorOrbUrl& url);
  virtual HRESULT ComputeURLForLargeFileAccess(const KorUnicodeString& identifier, KorOrbUrl& largeFileUrl);
  virtual HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path);

  // The prefix URL (unset before Init).
  const KorOrbUrl& PrefixUrl() const { return m_prefix; }

 protected:
  // For derived sites that take another prefix: the URL that UrlPrefixToRegister answers and under
  // which CreateUrlFromUrlPattern makes new URLs.
  void SetPrefixUrl(const KorOrbUrl& prefix) { m_prefix = prefix; }

 private:
  KorOrbUrl m_prefix;
};
