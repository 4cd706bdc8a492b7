// The URL and stream facade: forwarding of the transfers of URL lists and of the asynchronous downloads.
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/OrbConversions.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"

namespace {

using Session = KorOrbUrlAndStreamSessionManager;

}  // namespace

// Like the other HRESULT forwarders here, it fetches the process-wide manager on each call,
// answers E_FAIL when there is none, and otherwise returns the session's code unchanged. Empty
// arrays or arrays of unequal length are not checked at this level.
HRESULT KorOrbUrlAndStreamManager::CopyUrlsToUrls(const KorArkArray<KorOrbUrl>& sources,
                                                  const KorArkArray<KorOrbUrl>& targets,
                                                  KorOrbTransaction* transaction) {
  Session* session = Session::GetSessionManager();
  return session == nullptr ? E_FAIL : session->CopyUrlsToUrls(sources, targets, transaction);
}

HRESULT KorOrbUrlAndStreamManager::CopyUrlToUrl(const KorListPtrKorOrbUrl& sources,
                                                const KorListPtrKorOrbUrl& targets,
                                                KorOrbTransaction* transaction) {
  // Nulls are dropped from each list separately: sources {A, null, B} become two URLs whatever the
  // targets hold, so a null in one list shortens that array alone. Both temporary arrays live
  // until the call returns.
  return CopyUrlsToUrls(Orb::Sys2Ark_Urls(sources), Orb::Sys2Ark_Urls(targets), transaction);
}

HRESULT KorOrbUrlAndStreamManager::DownloadUrls(const KorArkArray<KorOrbUrl>& sources,
                                                const KorArkArray<KorOrbUrl>& targets,
                                                KorOrbTransaction* transaction, unsigned char flag) {
  Session* session = Session::GetSessionManager();
  // The flag is passed on unread; its meaning belongs to the session.
  return session == nullptr ? E_FAIL : session->DownloadUrls(sources, targets, transaction, flag);
}

HRESULT KorOrbUrlAndStreamManager::UploadUrls(const KorArkArray<KorOrbUrl>& sources,
                                              const KorArkArray<KorOrbUrl>& targets,
                                              KorOrbTransaction* transaction,
                                              const KorArkArray<KorMD5>* digests) {
  Session* session = Session::GetSessionManager();
  // The digests pointer is handed on without being dereferenced, so a null reaches the session as
  // null.
  return session == nullptr ? E_FAIL : session->UploadUrls(sources, targets, transaction, digests);
}

HRESULT KorOrbUrlAndStreamManager::DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources,
                                                     const KorArkArray<KorOrbUrl>& targets,
                                                     KorOrbAsyncObject& context) {
  Session* session = Session::GetSessionManager();
  // On E_FAIL from a missing manager the context has not been touched.
  return session == nullptr ? E_FAIL : session->DownloadUrlsAsync(sources, targets, context);
}

KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long> KorOrbUrlAndStreamManager::DownloadUrlsAsyncV2(
    const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets, KorUuid correlationId,
    bool flag, KorArkSR<KorIAsyncExecutor> executor, std::optional<KorUnicodeString> taskName) {
  // The answer is a future, not an HRESULT, so there is no E_FAIL branch and the manager is taken
  // by reference. The executor and task name are by-value parameters and can be moved on; the
  // arrays are still the caller's own objects.
  return Session::GetSessionManagerRef().DownloadUrlsAsyncV2(sources, targets, correlationId, flag,
                                                             std::move(executor), std::move(taskName));
}
