/*
 * Keeps one prefix URL and answers the vault-site interfaces around it. Init sets the prefix;
 * UrlPrefixToRegister later hands out a copy and CreateUrlFromUrlPattern merges patterns with it,
 * so Init has to run before either gives a useful result. CreateUrlFromUrlPattern also depends on
 * QueryUrl, which is virtual: a derived class changes how name clashes are settled by overriding
 * that one method. The operations that answer E_NOTIMPL touch neither the prefix nor their
 * arguments.
 */
#include "OrbDummyVaultSite/OrbDummyVSCpt.h"

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/sysbase0/KorTie.h"

KOR_IMPLEMENT_CLASS(OrbDummyVSCpt, KorBaseUnknown, KorGuid("5d0c3a71-9e42-4b8f-a6d3-1f7b2c9e4a60"),
                    "KorOrbSystem")
KOR_REGISTER_CREATE_FUNCTION(OrbDummyVSCpt)
KOR_REGISTER_TIE(KorIOrbSoftComponent, OrbDummyVSCpt)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, OrbDummyVSCpt)
KOR_REGISTER_TIE(KorIOrbVaultAccess, OrbDummyVSCpt)
KOR_REGISTER_TIE(KorIOrbVaultQuery, OrbDummyVSCpt)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, OrbDummyVSCpt)
KOR_REGISTER_TIE(KorIOrbHardLinkManager, OrbDummyVSCpt)

KorUnicodeString OrbDummyVSCpt::Get_ComponentName() const {
  return KorUnicodeString("DummyVaultSite");
}

KorUnicodeString OrbDummyVSCpt::Get_Version() const {
  return KorUnicodeString("1.1.1.1");
}

HRESULT OrbDummyVSCpt::Get_Property(const KorUnicodeString&, KorUnicodeString&) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::Set_Property(const KorUnicodeString&, const KorUnicodeString&) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::Init(const KorOrbUnicodeStringHashtable&) {
  // Overwrites whatever prefix is held. A derived class that runs this Init must call SetPrefixUrl
  // after it, not before, or its own prefix is lost.
  m_prefix = KorOrbUrl(KorUnicodeString("cache://cache/"));
  return S_OK;
}

HRESULT OrbDummyVSCpt::Shutdown(const KorOrbUnicodeStringHashtable&) {
  return S_OK;
}

HRESULT OrbDummyVSCpt::OpenConnection(const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*) {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::CreateCopy(KorIOrbMassiveCopy*&, KorOrbTransaction*) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::GetSizeOfStreams(KorListPtrKorOrbUrl&, KorOrbStreamSizes&) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::CreateCopyAsync(KorIOrbMassiveCopyAsync*&, KorUuid&) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::GetStreamMD5(const KorOrbUrl&, KorMD5&) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::CheckStreamIntegrity(const KorOrbUrl&) const {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::QueryUrl(const KorOrbUrl&, KorOrbTransaction*) {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                               KorOrbTransaction* transaction) {
  KorOrbUrlUtils::MergeUrlFromReference(pattern, m_prefix, created);
  // Any answer but 0 counts as free, failures included. This class's own QueryUrl gives E_NOTIMPL,
  // so without an override the first merge is always kept.
  if (QueryUrl(created, transaction) != 0) return S_OK;
  // Keeps the pattern's protocol and site but drops its identifier, so the second merge cannot
  // lead back to the name just found taken. The new URL is not queried again.
  const KorOrbUrl directory(pattern.GetProtocolKeyString(), pattern.GetSiteKeyString(), KorUnicodeString());
  KorOrbUrlUtils::MergeUrlFromReference(directory, m_prefix, created);
  // S_FALSE passes SUCCEEDED, so a caller that cares whether its name was replaced must compare
  // with it explicitly.
  return S_FALSE;
}

HRESULT OrbDummyVSCpt::CloneURL(const KorOrbUrl&, const KorOrbUrl&, KorOrbUrl&, KorOrbTransaction*) {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::ReleaseURL(const KorOrbUrl&, KorOrbTransaction*) {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
  // A separate copy, so the list's owner can delete it without affecting m_prefix.
  prefixes.Append(new KorOrbUrl(m_prefix));
  return S_OK;
}

HRESULT OrbDummyVSCpt::SupportLargeFile(const KorOrbUrl&) {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::ComputeURLForLargeFileAccess(const KorUnicodeString&, KorOrbUrl&) {
  return E_NOTIMPL;
}

HRESULT OrbDummyVSCpt::ConvertHardLinkUrlToPath(const KorOrbUrl&, KorUnicodeString&) {
  return E_NOTIMPL;
}
