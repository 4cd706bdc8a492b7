// Massive transfers of KorOrbUrlAndStreamSessionManager: whole URL lists moved per vault site, each site
// receiving its batch in one call, the rest copied one by one; and the diagnostic check of downloads.
#include <string>

#include "OrbCoreSession/KorOrbMassiveOperator.h"
#include "OrbCoreSession/KorOrbObserver.h"
#include "OrbCoreSession/KorOrbObserverServices.h"
#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbMassiveCopyStatus.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend2.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorArk/KorArkPerfProbe.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/os/KorModuleOfAddress.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorLog.h"

namespace {

// Moves lists of URL pairs by sorting their items into operators, one per vault site component and
// side, so that a site can take its items in one call. The public entries hand their lists to
// _MassiveTransfer, which routes a range of items with _PrepareCopy and then runs the operators
// through _CreateAndProcessCopy. Items that no massive interface can take share a fallback
// operator that copies them with CopyUrlToUrl. Operators keep item indexes into the caller's lists
// and borrow one scratch object in turn, so the lists must not change during a transfer and
// operators must not run in parallel.
constexpr const char* kModule = "KorOrbUrlAndStreamSessionManager_MassiveStreamServices";
// Downloads are cut into batches of this many items; a tail of at most kDownloadTail joins the last one.
constexpr int kDownloadBatch = 10000;
constexpr int kDownloadTail = 2000;
// Longest library text of the "ORB_MassiveStream" log line.
constexpr std::size_t kMaxLibraryText = 1023;

bool Has(int kind, int bit) {
  return (kind & bit) != 0;
}

// The operator of `list` for `component` (the same object), appended when absent.
KorOrbMassiveOperator* FindOrCreateOperator(KorArkList<KorOrbMassiveOperator>& list,
                                            KorIOrbSoftComponent* component, KorOrbMassiveOperator::Side side,
                                            KorOrbTransaction* transaction) {
  for (const KorArkSR<KorOrbMassiveOperator>& candidate : list) {
    // Components are compared by address, so two interface pointers to one site would yield two
    // operators and split its batch.
    if (candidate->Component() == component) return candidate.get();
  }
  KorArkSR<KorOrbMassiveOperator> created =
      KorArkMakeSharable<KorOrbMassiveOperator>(component, side, transaction);
  // The list shares ownership of the operator. The raw pointer returned stays valid while the list
  // lives, even when later appends make the list grow.
  list.Append(created);
  return created.get();
}

void LogNoVault(const KorOrbUrl& source, bool sourceFound, const KorOrbUrl& target, bool targetFound) {
  KorArk::LogError(
      KorArk::kLogSeverityError, kModule, __LINE__, "ORB_GET_VAULT", [&](KorArkTextStream& text) {
        text << "Issue to find vault for Copy transaction. source url " << KorOrbUrlForLog(source)
             << (sourceFound ? " OK" : " ERROR_NO_VAULT") << "  |  target url " << KorOrbUrlForLog(target)
             << (targetFound ? " OK" : " ERROR_NO_VAULT");
      });
}

void LogOperatorFailure(const char* operation, std::string library) {
  if (library.size() > kMaxLibraryText) library.resize(kMaxLibraryText);
  KorArk::LogError(
      KorArk::kLogSeverityError, kModule, __LINE__, "ORB_MassiveStream", [&](KorArkTextStream& text) {
        text << "Error occured during " << operation << ". Implementation used from lib : " << library;
      });
}

// The file name of the module holding the code of `implementation`, or "Unknown".
std::string LibraryOf(const void* implementation) {
  KorModuleFileName module = KorModuleOfObject(implementation);
  return module.empty() ? std::string("Unknown") : module.baseName;
}

// Non-owning list views of an operator's arrays, for the first-version interfaces.
KorListPtrKorOrbUrl ListView(const KorArkArray<KorOrbUrl>& urls) {
  KorListPtrKorOrbUrl list(urls.Size());
  // The list points into the operator's own array, so it must not outlive that array; callers
  // build it as a temporary that lasts just for the site's call. The cast is needed because the
  // list type takes non-const pointers.
  for (const KorOrbUrl& url : urls) list.Append(const_cast<KorOrbUrl*>(&url));
  return list;
}

// Item counts of the batches of a download of `count` items (count > kDownloadBatch).
KorArkArray<int> DownloadBatchSizes(int count) {
  KorArkArray<int> sizes;
  // The precondition count > kDownloadBatch makes `full` at least 1, which the index full - 1
  // below relies on.
  const int full = count / kDownloadBatch;
  const int rest = count - full * kDownloadBatch;
  for (int i = 0; i < full; ++i) sizes.Append(kDownloadBatch);
  // A short tail is not worth a call of its own. 21500 items give full = 2 and rest = 1500, hence
  // batches of 10000 and 11500; 25000 items leave a rest of 5000, hence 10000, 10000 and 5000. No
  // batch exceeds 12000 items.
  if (rest <= kDownloadTail) {
    sizes[full - 1] += rest;
  } else {
    sizes.Append(rest);
  }
  return sizes;
}

}  // namespace

// Pairs sources and targets by position, so lists of different lengths are refused before any site
// is contacted. The whole list goes through as one range; unlike DownloadUrls it is not cut into
// batches.
HRESULT KorOrbUrlAndStreamSessionManager::CopyUrlsToUrls(const KorArkArray<KorOrbUrl>& sources,
                                                         const KorArkArray<KorOrbUrl>& targets,
                                                         KorOrbTransaction* transaction) {
  KorArkPerfProbe probe(__PRETTY_FUNCTION__);
  if (targets.Size() != sources.Size()) return E_INVALIDARG;
  KorOrbMassiveScratch scratch;
  return _MassiveTransfer({sources, targets, nullptr}, 0, sources.Size(), transaction, kTransferCopy, 1, scratch);
}

// The optional digests must match the sources one to one. They reach a site only through the
// second-version Send; the first-version Send and the one-by-one copy are called without them.
HRESULT KorOrbUrlAndStreamSessionManager::UploadUrls(const KorArkArray<KorOrbUrl>& sources,
                                                     const KorArkArray<KorOrbUrl>& targets,
                                                     KorOrbTransaction* transaction,
                                                     const KorArkArray<KorMD5>* digests) {
  KorArkPerfProbe probe(__PRETTY_FUNCTION__);
  if (targets.Size() != sources.Size() || (digests && digests->Size() != sources.Size())) return E_INVALIDARG;
  KorOrbMassiveScratch scratch;
  return _MassiveTransfer({sources, targets, digests}, 0, sources.Size(), transaction, kTransferUpload, 1,
                          scratch);
}

// Transfers up to 10000 items as one range and longer lists as consecutive batches. `flag` has an
// effect only where a site answers KorIOrbMassiveCopy2, since the other ways of copying are not
// given it.
HRESULT KorOrbUrlAndStreamSessionManager::DownloadUrls(const KorArkArray<KorOrbUrl>& sources,
                                                       const KorArkArray<KorOrbUrl>& targets,
                                                       KorOrbTransaction* transaction, unsigned char flag) {
  KorArkPerfProbe probe(__PRETTY_FUNCTION__);
  // Both lists are indexed with the same item number later on, so equal length is a precondition
  // here and not an error code.
  KOR_ASSERT(sources.Size() == targets.Size(), "iSourceListUrl.Size() == iTargetListUrl.Size()");
  HRESULT result = S_OK;
  const KorOrbMassiveItems all{sources, targets, nullptr};
  KorOrbMassiveScratch scratch;  // one batch's copies at a time, reused from batch to batch
  if (sources.Size() <= kDownloadBatch) {
    result = _MassiveTransfer(all, 0, sources.Size(), transaction, kTransferDownload, flag, scratch);
  } else {
    int from = 0;
    // Batches are adjacent ranges of the same lists: for 21500 items, first 0 to 9999, then 10000
    // to 21499.
    for (int size : DownloadBatchSizes(sources.Size())) {
      result = _MassiveTransfer(all, from, size, transaction, kTransferDownload, flag, scratch);
      // A failed batch ends the download: later batches are not tried, and earlier ones stay as
      // they were transferred. S_FALSE is a success code and does not stop the loop.
      if (FAILED(result)) break;
      from += size;
    }
  }
  // The check is purely diagnostic. Its return value is dropped, so an unreachable target does not
  // change the result of the download.
  if (SUCCEEDED(result)) _CheckStreams(targets);
  return result;
}

// Works in two passes: first each item of the range is assigned to an operator, then the operators
// run. Routing everything beforehand is what lets a site receive its items together, even when
// they are scattered over the list. Item numbers are positions in the full lists, not offsets from
// `first`.
HRESULT KorOrbUrlAndStreamSessionManager::_MassiveTransfer(const KorOrbMassiveItems& all, int first, int count,
                                                           KorOrbTransaction* transaction, int kind,
                                                           unsigned char flag, KorOrbMassiveScratch& scratch) {
  if (count == 0) return S_OK;

  KorArkList<KorOrbMassiveOperator> sourceOperators;
  KorArkList<KorOrbMassiveOperator> targetOperators;
  KorArkSR<KorOrbMassiveOperator> fallbackOperator;
  // Neighbouring items mostly share their folders: each side's memo routes a folder once.
  KorOrbRouteMemo sourceMemo, targetMemo;
  for (int i = first; i < first + count; ++i) {
    _PrepareCopy(all, i, sourceOperators, targetOperators, fallbackOperator, kind, transaction, sourceMemo,
                 targetMemo);
  }

  HRESULT failure = S_OK;
  int moved = 0;
  // A failing operator does not stop the others, and the last failure is the one reported. Size()
  // is read after _CreateAndProcessCopy has called DropArrays, so dropping the arrays must leave
  // the operator's item indexes in place.
  auto run = [&](KorOrbMassiveOperator* massiveOperator) {
    HRESULT code = _CreateAndProcessCopy(massiveOperator, all, scratch, transaction, flag);
    moved += massiveOperator->Size();
    if (FAILED(code)) failure = code;
  };
  for (const KorArkSR<KorOrbMassiveOperator>& massiveOperator : sourceOperators) run(massiveOperator.get());
  for (const KorArkSR<KorOrbMassiveOperator>& massiveOperator : targetOperators) run(massiveOperator.get());
  if (fallbackOperator) run(fallbackOperator.get());

  if (FAILED(failure)) return failure;
  // `moved` counts the items given to operators. Items dropped by _PrepareCopy for want of a vault
  // are missing from it: with 5 items and one unroutable, moved is 4 and the answer is S_FALSE.
  return moved < count ? S_FALSE : S_OK;
}

// Picks the operator for one item in order of preference: the source site's get side, the target
// site's send side, then the shared fallback. The bits of `kind` decide which of the first two are
// considered.
void KorOrbUrlAndStreamSessionManager::_PrepareCopy(
    const KorOrbMassiveItems& all, int item, KorArkList<KorOrbMassiveOperator>& sourceOperators,
    KorArkList<KorOrbMassiveOperator>& targetOperators, KorArkSR<KorOrbMassiveOperator>& fallbackOperator,
    int kind, KorOrbTransaction* transaction, KorOrbRouteMemo& sourceMemo, KorOrbRouteMemo& targetMemo) {
  const KorOrbUrl& source = all.sources[item];
  const KorOrbUrl& target = all.targets[item];
  KorArkSR<KorIOrbSoftComponent> sourceComponent = GetVaultSiteComponentInChargeOf(source, &sourceMemo);
  KorArkSR<KorIOrbSoftComponent> targetComponent = GetVaultSiteComponentInChargeOf(target, &targetMemo);
  // Both ends need a site even though only one of them would run the transfer. The item is logged
  // and left out, which the caller notices by its count.
  if (!sourceComponent || !targetComponent) {
    LogNoVault(source, static_cast<bool>(sourceComponent), target, static_cast<bool>(targetComponent));
    return;
  }
  KorOrbMassiveOperator* chosen = nullptr;
  if (Has(kind, kTransferDownload)) {
    chosen = FindOrCreateOperator(sourceOperators, sourceComponent.get(), KorOrbMassiveOperator::kGet,
                                  transaction);
  }
  // An operator without the interface remains in its list with no items from here. It costs
  // little: when run, it copies nothing and answers S_OK. It also spares later items of that site
  // from creating another one.
  if (!chosen || !chosen->HasInterface()) {
    chosen = Has(kind, kTransferUpload) ? FindOrCreateOperator(targetOperators, targetComponent.get(),
                                                               KorOrbMassiveOperator::kSend, transaction)
                                        : nullptr;
  }
  if (!chosen || !chosen->HasInterface()) {
    // Created on first need, so that the caller can tell from a null pointer that there is nothing
    // to copy one by one.
    if (!fallbackOperator) {
      fallbackOperator =
          KorArkMakeSharable<KorOrbMassiveOperator>(nullptr, KorOrbMassiveOperator::kGet, transaction);
    }
    chosen = fallbackOperator.get();
  }
  chosen->Append(item);
}

// Runs one operator by the best means it has: the second-version interface, the first-version one,
// or a CopyUrlToUrl loop. Whatever the path, the arrays are dropped and a failure is logged once
// with the library that ran.
HRESULT KorOrbUrlAndStreamSessionManager::_CreateAndProcessCopy(KorOrbMassiveOperator* massiveOperator,
                                                                const KorOrbMassiveItems& all,
                                                                KorOrbMassiveScratch& scratch,
                                                                KorOrbTransaction* transaction,
                                                                unsigned char flag) {
  // The environment switch makes the operator fail before its site is told of the transaction or
  // asked for anything.
  if (KorOrbEnv::env().CheckIfMassiveCopyMustFail() || massiveOperator == nullptr) return E_FAIL;
  // The site must know the transaction before it receives work under it. The fallback operator has
  // no component and skips this, because CopyUrlToUrl reaches OpenConnection, which does the same
  // for each site.
  if (KorIOrbSoftComponent* component = massiveOperator->Component()) {
    KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
    if (registry == nullptr) return E_FAIL;
    int index = -1;
    registry->GetVaultSiteIndexForComponent(component, index);
    StartTransactionOnSingleVault(transaction, index);
  }

  const char* operation = nullptr;
  const void* implementation = nullptr;
  HRESULT code = S_OK;
  KorOrbMassiveCopyStatus status;
  // Only the massive interfaces take arrays; the one-by-one loop reads the caller's lists through
  // the item indexes.
  if (massiveOperator->HasInterface()) massiveOperator->Gather(all, scratch);
  if (KorIOrbMassiveCopy* copier = massiveOperator->Copier()) {
    operation = "MassiveCopy";
    KorArkSR<KorIOrbMassiveCopy2> second;
    copier->QueryInterface(IID_KorIOrbMassiveCopy2, second.PutVoid());
    // The second version is preferred since it takes the arrays directly and accepts `flag`; the
    // first needs pointer lists.
    if (second) {
      implementation = second.get();
      code = second->Copy(massiveOperator->Sources(), massiveOperator->Targets(), &status, flag);
    } else {
      implementation = copier;
      code = copier->Copy(ListView(massiveOperator->Sources()), ListView(massiveOperator->Targets()), &status,
                          KorIOrbMassiveCopy::kContinueOnError);
    }
  } else if (KorIOrbMassiveSend* sender = massiveOperator->Sender()) {
    operation = "MassiveSend";
    KorArkSR<KorIOrbMassiveSend2> second;
    sender->QueryInterface(IID_KorIOrbMassiveSend2, second.PutVoid());
    if (second) {
      implementation = second.get();
      // The observer is fetched for this Send alone and deleted right after it. Deleting it any
      // earlier would leave the site with a dangling reference.
      KorOrbObserver* observer = nullptr;
      KorOrbObserverServices::RetrieveOrbObserver(observer);
      code = second->Send(massiveOperator->Sources(), massiveOperator->Digests(), massiveOperator->Targets(),
                          *observer, 0, &status, KorIOrbMassiveSend::kContinueOnError);
      KorOrbObserverServices::DeleteOrbObserver();
    } else {
      implementation = sender;
      code = sender->Send(ListView(massiveOperator->Sources()), ListView(massiveOperator->Targets()), &status,
                          KorIOrbMassiveSend::kContinueOnError);
    }
  } else {
    operation = "CopyUrlToUrl";
    // One failed copy does not keep the remaining items from being tried; the last failing code is
    // kept.
    for (int j = 0; j < massiveOperator->Size(); ++j) {
      const int item = massiveOperator->Item(j);
      HRESULT one = CopyUrlToUrl(all.sources[item], all.targets[item], transaction, 1);
      if (FAILED(one)) code = one;
    }
  }
  // This must follow the calls above, which read these arrays directly or through pointer lists.
  massiveOperator->DropArrays();

  if (FAILED(code)) {
    // A null `implementation` means that no site interface was used, so the log names the copy
    // loop instead of a library.
    LogOperatorFailure(operation, implementation
                                      ? LibraryOf(implementation)
                                      : std::string("KorOrbUrlAndStreamSessionManager::CopyUrltoUrl"));
  }
  return code;
}

// Runs only when checkCache is set. It reopens each target read by URL: one that cannot be
// connected is logged and the loop goes on, while one whose stream does not open raises a fatal
// error.
HRESULT KorOrbUrlAndStreamSessionManager::_CheckStreams(const KorArkArray<KorOrbUrl>& targets) {
  if (!KorOrbEnv::env().checkCache) return S_OK;
  HRESULT failure = S_OK;
  for (const KorOrbUrl& target : targets) {
    // Targets whose site answers S_OK are skipped; any other answer, failures included, leads to
    // the check.
    if (SupportLargeFile(target) == S_OK) continue;
    KorOrbURLConnection connection;
    // With a null transaction, OpenConnection announces nothing to the site.
    HRESULT hr = OpenConnection(target, connection, nullptr);
    if (FAILED(hr)) {
      KorSysLogAbend("Cannot Access urlConnectin");
      failure = hr;
      continue;
    }
    KorArkSR<KorILockBytes2> stream;
    connection.GetILockBytes2(*stream.Put());
    KOR_ASSERT(!!stream, "!!spILB");
    if (FAILED(stream->Open(0, 0, 0, nullptr))) {
      KorSysLogAbend("Missing Stream : Massive Copy error for URL " +
                     KorOrbUrlForLog(target).ConvertToChar());
      KorSysFatalError("MissingStreamMassiveCopyError", __FILE__, __LINE__);
    }
    stream->Close(0);
  }
  return failure;
}
