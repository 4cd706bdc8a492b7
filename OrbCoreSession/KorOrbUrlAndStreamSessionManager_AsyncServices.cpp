// Asynchronous downloads of KorOrbUrlAndStreamSessionManager: the items are grouped per vault site
// (by the site's asynchronous vault access) and each site's asynchronous copier is started on its share;
// the vault sites do the work in the background.
#include <map>
#include <utility>
#include <vector>

#include "OrbCoreSession/KorOrbItemPositions.h"
#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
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
// one), as positions in the transfer's arrays. Groups come in the order of their first item.
struct AsyncGroup {
  KorArkSR<KorIOrbVaultAccessAsync> access;
  KorOrbItemPositions items;
};

std::vector<AsyncGroup> GroupBySite(const KorOrbUrlAndStreamSessionManager& manager,
                                    const KorArkArray<KorOrbUrl>& sources) {
  std::vector<AsyncGroup> groups;
  std::map<KorIOrbVaultAccessAsync*, std::size_t> positions;
  // Neighbouring items mostly share their folder and site: the memo routes a folder once, and the last
  // component's group is kept.
  KorOrbRouteMemo memo;
  const void* lastComponent = nullptr;
  std::size_t lastGroup = 0;
  for (int i = 0; i < sources.Size(); ++i) {
    KorArkSR<KorIOrbSoftComponent> component = manager.GetVaultSiteComponentInChargeOf(sources[i], &memo);
    if (groups.empty() || component.get() != lastComponent) {
      KorArkSR<KorIOrbVaultAccessAsync> access;
      if (component) component->QueryInterface(IID_KorIOrbVaultAccessAsync, access.PutVoid());
      auto [position, added] = positions.try_emplace(access.get(), groups.size());
      if (added) groups.push_back(AsyncGroup{access, {}});
      lastComponent = component.get();
      lastGroup = position->second;
    }
    groups[lastGroup].items.Append(i);
  }
  return groups;
}

// Calls `start` with the arrays of `group`: the caller's own when the group is every item in order, else
// copies (the copier keeps what it needs, so one group's copies are held at a time).
template <class Start>
auto StartGroup(const AsyncGroup& group, const KorArkArray<KorOrbUrl>& sources,
                const KorArkArray<KorOrbUrl>& targets, Start start) {
  if (group.items.IsEveryItemInOrder(sources.Size())) return start(sources, targets);
  UrlsTransferPackage copies;
  KorOrbGatherItems(group.items, KorOrbGatherTask{sources, copies.sources},
                    KorOrbGatherTask{targets, copies.targets});
  return start(copies.sources, copies.targets);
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
  for (const AsyncGroup& group : GroupBySite(*this, sources)) {
    KorArkSR<KorIOrbMassiveCopyAsync> copier = CopierOf(group);
    HRESULT code = copier ? StartGroup(group, sources, targets,
                                       [&](const KorArkArray<KorOrbUrl>& s, const KorArkArray<KorOrbUrl>& t) {
                                         return copier->DownloadUrlsAsync(s, t, context);
                                       })
                          : E_NOTIMPL;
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
  for (const AsyncGroup& group : GroupBySite(*this, sources)) {
    KorArkSR<KorIOrbMassiveCopyAsync> copier = CopierOf(group);
    if (!copier) continue;
    started.push_back(StartGroup(group, sources, targets,
                                 [&](const KorArkArray<KorOrbUrl>& s, const KorArkArray<KorOrbUrl>& t) {
                                   return copier->DownloadUrlsAsyncV2(s, t, KorUuid(correlationId), flag,
                                                                      executor, taskName);
                                 }));
  }
  return WhenAllDone(std::move(started), "All vaults streams checkout")
      .OnSuccess(MergeResults, KorAsyncOptions("Aggregate all vaults streams Checkout results",
                                               KorAsyncInlineExecutor::Get()));
}
