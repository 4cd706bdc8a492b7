// Vault services of the session manager: connections, URL life cycle, large-file and hard-link URLs, URL
// prefixes and URL checks. Each routes to the vault site in charge and answers its result unchanged.
#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager_Routing.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"

using KorOrbRouting::CallSite;
using KorOrbRouting::QueryOf;

namespace {

// Forwards URL and connection requests to the vault site in charge, chosen by the URL or by a
// registry index. Most methods go through CallSite, which yields E_FAIL when there is no component
// or it lacks the interface, and then pass the code with a message key to
// CreateOrbErrorIfNecessary. OpenConnection is the one method here that takes the lock and
// announces the transaction to the site itself. CloneURL and CreateHardLinkW also lean on the copy
// services, which come back to OpenConnection for their streams.
constexpr const char* kInternalError = "ERR_UrlAndStreamManager.InternalError";
constexpr const char* kUrlReleaseFailed = "ERR_UrlAndStreamManager.UrlReleaseFailed";
constexpr const char* kUrlCloneFailed = "ERR_UrlAndStreamManager.UrlCloneFailed";
constexpr const char* kUrlCreationFailed = "ERR_UrlAndStreamManager.UrlCreationFailed";
constexpr const char* kLargeFileUrlCreationFailed = "ERR_UrlAndStreamManager.LargeFileUrlCreationFailed";

using LifeCycle = KorIOrbVaultUrlLifeCycleManager;

}  // namespace

// Connections are opened one at a time under the lock, including the site's own work. A std::mutex
// is not recursive, so a site must not call back into this method on the same thread.
HRESULT KorOrbUrlAndStreamSessionManager::OpenConnection(const KorOrbUrl& url,
                                                         KorOrbURLConnection& connection,
                                                         KorOrbTransaction* transaction) {
  // Held until the last return below, whatever the site answers or throws.
  std::lock_guard<std::mutex> hold(_locker);

  KorArkSR<KorIOrbVaultAccess> access = QueryOf<KorIOrbVaultAccess>(GetVaultSiteComponentInChargeOf(url));
  // The component is asked back from the access interface, so a site that cannot open connections
  // is never told of the transaction; the result is then E_FAIL.
  if (KorArkSR<KorIOrbSoftComponent> component = QueryOf<KorIOrbSoftComponent>(access)) {
    int index = -1;
    if (KorOrbPLMAndVaultSiteSessionManager* registry =
            KorOrbPLMAndVaultSiteSessionManager::GetSessionManager()) {
      registry->GetVaultSiteIndexForComponent(component.get(), index);
    }
    // This has to come before the site's OpenConnection, so that the site knows the transaction it
    // is handed. It does nothing for a null transaction, one that was never started, or a site
    // already told.
    StartTransactionOnSingleVault(transaction, index);
  }
  const HRESULT result = access ? access->OpenConnection(url, connection, transaction) : E_FAIL;
  return CreateOrbErrorIfNecessary(result, kInternalError);
}

// The transaction is passed to the site as an argument, but nothing here announces it beforehand
// as OpenConnection does.
HRESULT KorOrbUrlAndStreamSessionManager::QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction) {
  const HRESULT result =
      CallSite<KorIOrbVaultQuery>(GetVaultSiteComponentInChargeOf(url),
                                  [&](KorIOrbVaultQuery& site) { return site.QueryUrl(url, transaction); });
  return CreateOrbErrorIfNecessary(result, kInternalError);
}

// Asks the site at `index` whatever the URL says, where the other overload lets the URL choose.
HRESULT KorOrbUrlAndStreamSessionManager::QueryUrl(int index, const KorOrbUrl& url,
                                                   KorOrbTransaction* transaction) {
  const HRESULT result = CallSite<KorIOrbVaultQuery>(
      GetVaultSiteComponent(index), [&](KorIOrbVaultQuery& site) { return site.QueryUrl(url, transaction); });
  return CreateOrbErrorIfNecessary(result, kInternalError);
}

HRESULT KorOrbUrlAndStreamSessionManager::ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction) {
  const HRESULT result = CallSite<LifeCycle>(GetVaultSiteComponentInChargeOf(url), [&](LifeCycle& site) {
    return site.ReleaseURL(url, transaction);
  });
  return CreateOrbErrorIfNecessary(result, kUrlReleaseFailed);
}

// Lets the site at `index` clone by itself and falls back to create-and-copy when it does not
// implement cloning.
HRESULT KorOrbUrlAndStreamSessionManager::CloneURL(int index, const KorOrbUrl& source,
                                                   const KorOrbUrl& pattern, KorOrbUrl& created,
                                                   KorOrbTransaction* transaction) {
  const HRESULT result = CallSite<LifeCycle>(GetVaultSiteComponent(index), [&](LifeCycle& site) {
    HRESULT hr = site.CloneURL(source, pattern, created, transaction);
    // Only E_NOTIMPL leads to the fallback. A site that tried and failed has its code returned,
    // with no second attempt.
    if (hr != E_NOTIMPL) return hr;
    // The site leaves cloning to us: a URL from the pattern, then the stream copied into it.
    hr = site.CreateUrlFromUrlPattern(pattern, created, transaction);
    if (FAILED(hr)) return hr;
    // The copy finds the sites of both URLs anew, so the source may lie on another site than
    // `index`. An empty source gives S_FALSE, still a success.
    return CopyUrlToUrl(source, created, transaction, 1);
  });
  return CreateOrbErrorIfNecessary(result, kUrlCloneFailed);
}

// The pattern itself selects the site, so it must be a URL that some site is in charge of;
// otherwise the result is E_FAIL before error handling.
HRESULT KorOrbUrlAndStreamSessionManager::CreateUrlFromUrlPattern(const KorOrbUrl& pattern,
                                                                  KorOrbUrl& created,
                                                                  KorOrbTransaction* transaction) {
  const HRESULT result = CallSite<LifeCycle>(GetVaultSiteComponentInChargeOf(pattern), [&](LifeCycle& site) {
    return site.CreateUrlFromUrlPattern(pattern, created, transaction);
  });
  return CreateOrbErrorIfNecessary(result, kUrlCreationFailed);
}

// Takes the site from `index`, so the pattern need not identify one. CreateUrlForUrlInCache
// depends on this.
HRESULT KorOrbUrlAndStreamSessionManager::CreateUrlFromUrlPattern(int index, const KorOrbUrl& pattern,
                                                                  KorOrbUrl& created,
                                                                  KorOrbTransaction* transaction) {
  const HRESULT result = CallSite<LifeCycle>(GetVaultSiteComponent(index), [&](LifeCycle& site) {
    return site.CreateUrlFromUrlPattern(pattern, created, transaction);
  });
  return CreateOrbErrorIfNecessary(result, kUrlCreationFailed);
}

// The URL argument is ignored: the site at `index` receives a default-constructed pattern, and
// what it creates cannot depend on the cached URL.
HRESULT KorOrbUrlAndStreamSessionManager::CreateUrlForUrlInCache(const KorOrbUrl& /*url*/, int index,
                                                                 KorOrbUrl& created,
                                                                 KorOrbTransaction* transaction) {
  const KorOrbUrl emptyPattern;
  return CreateUrlFromUrlPattern(index, emptyPattern, created, transaction);
}

HRESULT KorOrbUrlAndStreamSessionManager::ComputeURLForLargeFileAccess(const KorOrbUrl& url,
                                                                       KorOrbUrl& largeFileUrl) {
  const HRESULT result = CallSite<KorIOrbHardLinkManager>(
      GetVaultSiteComponentInChargeOf(url), [&](KorIOrbHardLinkManager& site) {
        // The full URL picks the site, but the site is given only its identifier.
        return site.ComputeURLForLargeFileAccess(url.GetIdentifier(), largeFileUrl);
      });
  return CreateOrbErrorIfNecessary(result, kLargeFileUrlCreationFailed);
}

// Returns the site's plain answer without building an error, because it serves as a question:
// _CheckStreams takes anything but S_OK, a missing site included, as a no.
HRESULT KorOrbUrlAndStreamSessionManager::SupportLargeFile(const KorOrbUrl& url) {
  return CallSite<KorIOrbHardLinkManager>(
      GetVaultSiteComponentInChargeOf(url),
      [&](KorIOrbHardLinkManager& site) { return site.SupportLargeFile(url); });
}

HRESULT KorOrbUrlAndStreamSessionManager::ConvertHardLinkUrlToPath(const KorOrbUrl& url,
                                                                   KorUnicodeString& path) {
  const HRESULT result = CallSite<KorIOrbHardLinkManager>(
      GetVaultSiteComponentInChargeOf(url),
      [&](KorIOrbHardLinkManager& site) { return site.ConvertHardLinkUrlToPath(url, path); });
  return CreateOrbErrorIfNecessary(result, kLargeFileUrlCreationFailed);
}

// The site of `source` computes a URL from the target's identifier, then the content is brought
// there as a download of one item. `created` is therefore filled before the transfer and stays
// filled if the transfer fails.
HRESULT KorOrbUrlAndStreamSessionManager::CreateHardLinkW(const KorOrbUrl& source, const KorOrbUrl& target,
                                                          KorOrbUrl& created) {
  const HRESULT result = CallSite<KorIOrbHardLinkManager>(
      GetVaultSiteComponentInChargeOf(source), [&](KorIOrbHardLinkManager& site) {
        const HRESULT hr = site.ComputeURLForLargeFileAccess(target.GetIdentifier(), created);
        if (FAILED(hr)) return hr;
        const KorArkArray<KorOrbUrl> sources{source};
        const KorArkArray<KorOrbUrl> targets{created};
        // The lists must have equal length, here one entry each. The null transaction means that
        // no site is told of one.
        return DownloadUrls(sources, targets, nullptr, 1);
      });
  return CreateOrbErrorIfNecessary(result, kLargeFileUrlCreationFailed);
}

// The transaction is not used, and the site's code comes back without an error being built from
// it.
HRESULT KorOrbUrlAndStreamSessionManager::GetVaultSiteUrlPrefixes(int index, KorListPtrKorOrbUrl& prefixes,
                                                                  KorOrbTransaction* /*transaction*/) {
  return CallSite<LifeCycle>(GetVaultSiteComponent(index),
                             [&](LifeCycle& site) { return site.UrlPrefixToRegister(prefixes); });
}

HRESULT KorOrbUrlAndStreamSessionManager::CheckURLs(const KorListPtrKorOrbUrl& urls,
                                                    KorListValKorOrbReport& reports) {
  // The site is chosen by the first URL: without one there is nobody to ask.
  if (urls.Size() == 0 || urls[1] == nullptr) return E_INVALIDARG;
  const HRESULT result =
      CallSite<KorIOrbVaultCheck>(GetVaultSiteComponentInChargeOf(*urls[1]),
                                  [&](KorIOrbVaultCheck& site) { return site.CheckURLs(urls, reports); });
  return CreateOrbErrorIfNecessary(result, kInternalError);
}
