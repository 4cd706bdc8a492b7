// Asynchronous downloads of KorOrbUrlAndStreamSessionManager: the items are grouped per vault site
// (by the site's asynchronous vault access) and each site's asynchronous copier is started on its share;
// the vault sites do the work in the background.
#include <map>
#include <utility>
#include <vector>

#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopyAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorOrbAsyncObject.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "ProtectedInterfaces/UrlsTransferPackage.h"
#include "platform/KorArk/KorArkPerfProbe.h"
#include "platform/KorAsyncLibrary/KorAsyncOptions.h"
#include "platform/KorAsyncLibrary/KorAsyncWhenAllDone.h"

namespace {

using DownloadErrors = KorArkArray<KorOrbStreamDownloadError>;
using DownloadFuture = KorAsyncFuture<DownloadErrors, long>;

// The items of one vault site, keyed by its asynchronous vault access (null: no site, or a site without
// one). Groups come in the order of their first item.
struct AsyncGroup {
  KorArkSR<KorIOrbVaultAccessAsync> access;
  UrlsTransferPackage items;
};

std::vector<AsyncGroup> GroupBySite(const KorOrbUrlAndStreamSessionManager& manager,
                                    const KorArkArray<KorOrbUrl>& sources,
                                    const KorArkArray<KorOrbUrl>& targets) {
  std::vector<AsyncGroup> groups;
  std::map<KorIOrbVaultAccessAsync*, std::size_t> positions;
  for (int i = 0; i < sources.Size(); ++i) {
    KorArkSR<KorIOrbVaultAccessAsync> access;
    if (KorArkSR<KorIOrbSoftComponent> component = manager.GetVaultSiteComponentInChargeOf(sources[i])) {
      component->QueryInterface(IID_KorIOrbVaultAccessAsync, access.PutVoid());
    }
    auto [position, added] = positions.try_emplace(access.get(), groups.size());
    if (added) groups.push_back(AsyncGroup{access, {}});
    UrlsTransferPackage& items = groups[position->second].items;
    items.sources.Append(sources[i]);
    items.targets.Append(targets[i]);
  }
  return groups;
}

// The group's asynchronous copier, or null (no access, or the site gives none).
KorArkSR<KorIOrbMassiveCopyAsync> CopierOf(const AsyncGroup& group) {
  KorArkSR<KorIOrbMassiveCopyAsync> copier;
  if (group.access) group.access->CreateCopyAsync(*copier.Put());
  return copier;
}

// The merging step: every per-site result must be a success; their records are concatenated in order.
KorAsyncResult<DownloadErrors, long> MergeResults(
    const std::vector<KorAsyncResult<DownloadErrors, long>>& results) {
  DownloadErrors merged;
  for (const KorAsyncResult<DownloadErrors, long>& result : results) {
    if (!result.IsSuccess()) return KorAsyncResult<DownloadErrors, long>::Failure(static_cast<long>(E_FAIL));
    merged.Append(result.GetValue());
  }
  return KorAsyncResult<DownloadErrors, long>::Success(std::move(merged));
}

}  // namespace

HRESULT KorOrbUrlAndStreamSessionManager::DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources,
                                                            const KorArkArray<KorOrbUrl>& targets,
                                                            KorOrbAsyncObject& context) {
  KorArkPerfProbe probe(__PRETTY_FUNCTION__);
  // Items pair up by position: arrays of different sizes are refused rather than read past their end.
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  HRESULT result = S_OK;
  for (const AsyncGroup& group : GroupBySite(*this, sources, targets)) {
    KorArkSR<KorIOrbMassiveCopyAsync> copier = CopierOf(group);
    HRESULT code =
        copier ? copier->DownloadUrlsAsync(group.items.sources, group.items.targets, context) : E_NOTIMPL;
    if (code == E_NOTIMPL) {
      code = CreateOrbErrorIfNecessary(code, "ERR_UrlAndStreamManager.UrlAsyncDownloadNotSupported");
    }
    if (FAILED(code) && SUCCEEDED(result)) result = code;
  }
  return result;
}

KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long>
KorOrbUrlAndStreamSessionManager::DownloadUrlsAsyncV2(const KorArkArray<KorOrbUrl>& sources,
                                                      const KorArkArray<KorOrbUrl>& targets,
                                                      KorUuid correlationId, bool flag,
                                                      KorArkSR<KorIAsyncExecutor> executor,
                                                      std::optional<KorUnicodeString> taskName) {
  KorArkPerfProbe probe(__PRETTY_FUNCTION__);
  // As above: arrays of different sizes fail the future before any site is called.
  if (sources.Size() != targets.Size()) return DownloadFuture::FromError(static_cast<long>(E_INVALIDARG));
  if (sources.IsEmpty()) return DownloadFuture::FromValue(DownloadErrors());

  std::vector<DownloadFuture> started;
  for (const AsyncGroup& group : GroupBySite(*this, sources, targets)) {
    KorArkSR<KorIOrbMassiveCopyAsync> copier = CopierOf(group);
    if (!copier) continue;
    started.push_back(copier->DownloadUrlsAsyncV2(group.items.sources, group.items.targets,
                                                  KorUuid(correlationId), flag, executor, taskName));
  }
  return WhenAllDone(std::move(started), "All vaults streams checkout")
      .OnSuccess(MergeResults, KorAsyncOptions("Aggregate all vaults streams Checkout results",
                                               KorAsyncInlineExecutor::Get()));
}
