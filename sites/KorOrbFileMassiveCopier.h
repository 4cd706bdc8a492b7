// The massive copiers of the local-file vault sites.
//
// KorOrbFileMassiveCopier (KorIOrbMassiveCopy2) copies its whole batch in parallel on a bounded set of
// worker threads; KorOrbFileMassiveCopyAsync (KorIOrbMassiveCopyAsync) runs the same copy on an executor
// and resolves a future with one KorOrbStreamDownloadError per failed item. Both copy item i of the
// sources to item i of the targets: as a plain file copy (sites/KorOrbNativeFile.h) when both are
// local-file URLs, else through streams into whatever site is in charge of the target (CopyThroughStreams:
// a batch of local files for an object store, say, since a copy of several sites hands the whole batch to
// the source's copier). An item whose URLs are equal is left alone. Every item is attempted (unless the
// caller asks to stop at the first failure); each item is counted in KorOrbFileCopyProgress, and each
// failed one writes one error-log line (id "ORB_FILE_COPY") naming both URLs and the code. After each
// batch, when stream capture is configured ("NetRecordCaptureWithStreams"), its targets are captured as a
// checkout (KorOrbUtils::DumpUrlsAndStreams).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopyAsync.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "sites/KorOrbNativeFile.h"
#include "sites/KorOrbVaultSitesExport.h"

namespace kor_vault_sites {

// How a site's copiers copy.
struct KOR_ORB_SITES_API FileCopySettings {
  std::size_t threads = 1;  // worker threads of one batch; 0: DefaultCopyThreads() at each batch
  NativeCopyOptions options;
  // When not empty, targets inside this folder are made hard links of their sources where possible.
  std::string hardLinkFolder;
};

// Copies the stream of `source` into that of `target` through the library's stream copy
// (KorOrbUrlAndStreamManager::CopyUrlToUrl), the missing folders of a local target made first as a file
// copy makes them: how the copiers of this library move an item that no faster path of theirs takes.
// On success `bytes` is the size of the local target, else of the local source, else 0; on failure the
// copy's code, `bytes` unchanged.
KOR_ORB_SITES_API HRESULT CopyThroughStreams(const KorOrbUrl& source, const KorOrbUrl& target,
                                             std::uint64_t& bytes);

// The default worker count: ORB_FILE_COPY_THREADS when it holds a number from 1 to 256, else the number
// of hardware threads, at most 8 (at least 1). Read at each call.
KOR_ORB_SITES_API std::size_t DefaultCopyThreads();

// Copies every item on min(settings.threads, item count) threads (the calling thread among them) and
// answers the code of each item, in item order (E_ABORT for items not attempted after a failure when
// `stopOnError`). REQUIRES: sources and targets of the same size.
KOR_ORB_SITES_API std::vector<HRESULT> CopyFileBatch(const KorArkArray<KorOrbUrl>& sources,
                                                     const KorArkArray<KorOrbUrl>& targets,
                                                     const FileCopySettings& settings, bool stopOnError);

// The result of a batch: the code of the last failed item in item order, else S_OK.
KOR_ORB_SITES_API HRESULT BatchResult(const std::vector<HRESULT>& codes);

}  // namespace kor_vault_sites

class KOR_ORB_SITES_API KorOrbFileMassiveCopier final : public KorIOrbMassiveCopy2 {
 public:
  // A copier with one reference for the caller.
  static KorOrbFileMassiveCopier* Create(kor_vault_sites::FileCopySettings settings);

  // Answers IID_KorIOrbMassiveCopy and IID_KorIOrbMassiveCopy2.
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  unsigned long AddRef() override;
  unsigned long Release() override;

  // E_INVALIDARG for lists or arrays of different sizes (nothing copied); S_OK for none. Otherwise the
  // batch's result (BatchResult). `behaviour` kStopOnError (0) stops handing out items after the first
  // failure; any other value attempts every item.
  HRESULT Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveCopy::ErrorBehavior behaviour) override;
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
               const KorOrbMassiveCopyStatus* status, unsigned char behaviour) override;

 private:
  explicit KorOrbFileMassiveCopier(kor_vault_sites::FileCopySettings settings)
      : settings_(std::move(settings)) {}
  ~KorOrbFileMassiveCopier() = default;

  std::atomic<unsigned long> refs_{1};
  const kor_vault_sites::FileCopySettings settings_;
};

// The context a caller of DownloadUrlsAsync passes to learn the outcome: `done` is called once, on a
// worker thread, with the failed items. REQUIRES: the context outlives the download.
struct KOR_ORB_SITES_API KorOrbFileCopyAsyncContext : KorOrbAsyncObject {
  std::function<void(const KorArkArray<KorOrbStreamDownloadError>& failures)> done;
};

class KOR_ORB_SITES_API KorOrbFileMassiveCopyAsync final : public KorIOrbMassiveCopyAsync {
 public:
  // Runs batches on `pool` unless a call names another executor. REQUIRES: pool is not null.
  KorOrbFileMassiveCopyAsync(kor_vault_sites::FileCopySettings settings, KorArkSR<KorIAsyncExecutor> pool);

  // Starts the copy on the site's pool and answers S_OK at once (E_INVALIDARG for arrays of different
  // sizes). When `context` is a KorOrbFileCopyAsyncContext, its `done` receives the outcome.
  HRESULT DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                            KorOrbAsyncObject& context) override;
  // Starts the copy on `executor` (the site's pool when null); the future resolves with one record per
  // failed item (its source URL and a text naming the target and the code), or fails with E_INVALIDARG
  // for arrays of different sizes. `correlationId`, `flag` and `taskName` are not used.
  KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long> DownloadUrlsAsyncV2(
      const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
      const KorUuid& correlationId, bool flag, KorArkSR<KorIAsyncExecutor> executor,
      std::optional<KorUnicodeString> taskName) override;

 private:
  const kor_vault_sites::FileCopySettings settings_;
  const KorArkSR<KorIAsyncExecutor> pool_;
};
