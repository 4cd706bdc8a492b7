#include "sites/KorOrbFileMassiveCopier.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkLog.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/KorOrbLocalFileUrl.h"

namespace kor_vault_sites {
namespace {

constexpr const char* kModule = "KorOrbFileMassiveCopier";

bool InsideFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Copies one item and records its outcome (progress, and a log line when it failed). An item with a
// source or target of another site is copied through streams. `likelyNew` tells whether the target is
// probably not there (the item before it, in the same folder, made a new file): it is then looked at
// only when the copy is put in place. On return it tells the same of the next item.
HRESULT CopyItem(const KorOrbUrl& source, const KorOrbUrl& target, const FileCopySettings& settings,
                 bool& likelyNew) {
  const bool targetLikelyNew = likelyNew;
  likelyNew = false;
  std::uint64_t bytes = 0;
  HRESULT hr = S_OK;
  std::string from, to;
  if (source == target) {
    hr = S_OK;
  } else if (!IsLocalFileUrl(source) || !IsLocalFileUrl(target)) {
    hr = CopyThroughStreams(source, target, bytes);
  } else {
    hr = NativePathOf(source, from);
    if (SUCCEEDED(hr)) hr = NativePathOf(target, to);
    if (SUCCEEDED(hr)) {
      NativeCopyOptions options = settings.options;
      options.hardLink = InsideFolder(to, settings.hardLinkFolder);
      options.targetLikelyNew = targetLikelyNew;
      bool replaced = true;
      hr = CopyNativeFile(from, to, options, bytes, &replaced);
      likelyNew = SUCCEEDED(hr) && !replaced;
    }
  }
  KorOrbFileCopyProgress::Get().Record(source, target, hr, bytes);
  if (FAILED(hr)) {
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "ORB_FILE_COPY",
                     "Copy from " + KorOrbUrlForLog(source).ConvertToChar() + " to " +
                         KorOrbUrlForLog(target).ConvertToChar() + " failed: " + ResultText(hr));
  }
  return hr;
}

// The size of the local file of `url` in `bytes`; false when `url` names none.
bool LocalFileSize(const KorOrbUrl& url, std::uint64_t& bytes) {
  std::string path;
  std::int64_t size = 0;
  if (!IsLocalFileUrl(url) || FAILED(NativePathOf(url, path)) || FAILED(NativeFileSize(path, size)))
    return false;
  bytes = static_cast<std::uint64_t>(size);
  return true;
}

// The items of one batch and the workers' shared position. Each item's code is written by the one worker
// that took the item. A batch run while its caller waits reads the caller's arrays; one that outlives the
// call (the asynchronous forms) holds copies of its own.
struct Batch {
  // Reads `s` and `t`, which must outlive the batch.
  Batch(const KorArkArray<KorOrbUrl>& s, const KorArkArray<KorOrbUrl>& t, FileCopySettings copySettings,
        bool stop)
      : sources(s),
        targets(t),
        settings(std::move(copySettings)),
        stopOnError(stop),
        workers(WorkerCount()),
        codes(static_cast<std::size_t>(sources.Size()), E_ABORT),
        runs(PlanRuns()) {}
  // Holds copies of `s` and `t`.
  static std::shared_ptr<Batch> Owning(const KorArkArray<KorOrbUrl>& s, const KorArkArray<KorOrbUrl>& t,
                                       FileCopySettings copySettings, bool stop) {
    auto arrays = std::make_shared<std::pair<KorArkArray<KorOrbUrl>, KorArkArray<KorOrbUrl>>>(s, t);
    auto batch = std::make_shared<Batch>(arrays->first, arrays->second, std::move(copySettings), stop);
    batch->owned = std::move(arrays);
    return batch;
  }

  // Workers take runs of neighbouring items of one target folder, and the runs are handed out so that
  // workers running at once are in different folders where the batch has several: files made and
  // renamed in one folder by several threads at once wait on that folder's lock (100,000 files in 100
  // folders on 8 threads: 41 us a file with the runs taken in item order, 16 with each worker in a
  // folder of its own).
  void Work() {
    for (;;) {
      const std::size_t next = nextRun.fetch_add(1, std::memory_order_relaxed);
      if (next >= runs.size()) return;
      bool likelyNew = false;  // a run's first target is looked at before its copy
      for (int i = runs[next].first; i < runs[next].second; ++i) {
        if (stopOnError && stopped.load(std::memory_order_relaxed)) return;
        const HRESULT hr = CopyItem(sources[i], targets[i], settings, likelyNew);
        codes[static_cast<std::size_t>(i)] = hr;
        if (FAILED(hr)) stopped.store(true, std::memory_order_relaxed);
      }
    }
  }

  // Stopping at the first failure needs items in order: one at a time then.
  int RunLength() const {
    if (stopOnError) return 1;
    const int perWorker = sources.Size() / static_cast<int>(4 * (Workers() == 0 ? 1 : Workers()));
    return perWorker < 1 ? 1 : (perWorker > 256 ? 256 : perWorker);
  }

  // The runs of the batch: its neighbouring items of one target folder cut in runs of RunLength() at
  // most, ordered by round: the first run of every folder, then the second of each, and so on (in item
  // order when stopping at the first failure).
  std::vector<std::pair<int, int>> PlanRuns() const {
    const int count = sources.Size();
    const int length = RunLength();
    std::vector<std::pair<int, int>> folders;  // [first, end) of neighbours sharing a target folder
    for (int first = 0, i = 1; i <= count; ++i) {
      if (i == count || stopOnError || !SameFolder(targets[i - 1], targets[i])) {
        folders.emplace_back(first, i);
        first = i;
      }
    }
    std::vector<std::pair<int, int>> planned;
    planned.reserve(static_cast<std::size_t>(count / length + static_cast<int>(folders.size())));
    while (!folders.empty()) {
      std::size_t kept = 0;
      for (std::pair<int, int>& folder : folders) {
        const int end = folder.second - folder.first > length ? folder.first + length : folder.second;
        planned.emplace_back(folder.first, end);
        folder.first = end;
        if (folder.first < folder.second) folders[kept++] = folder;
      }
      folders.resize(kept);
    }
    return planned;
  }

  // True when the URLs `a` and `b` name entries of the same folder (same site and identifier up to the
  // last "/").
  static bool SameFolder(const KorOrbUrl& a, const KorOrbUrl& b) {
    const std::u16string& x = a.GetIdentifier().Units();
    const std::u16string& y = b.GetIdentifier().Units();
    const std::size_t cut = x.rfind(u'/');
    if (cut != y.rfind(u'/')) return false;
    const std::size_t length = cut == std::u16string::npos ? 0 : cut;
    return x.compare(0, length, y, 0, length) == 0 && a.GetSite() == b.GetSite();
  }

  std::size_t Workers() const { return workers; }

  // min(threads, item count); the default count is asked only for a batch of several items.
  std::size_t WorkerCount() const {
    const std::size_t count = static_cast<std::size_t>(sources.Size());
    if (count <= 1) return count;
    const std::size_t threads = settings.threads == 0 ? DefaultCopyThreads() : settings.threads;
    return count < threads ? count : threads;
  }

  const KorArkArray<KorOrbUrl>& sources;
  const KorArkArray<KorOrbUrl>& targets;
  std::shared_ptr<const void> owned;  // the arrays of an owning batch
  const FileCopySettings settings;
  const bool stopOnError;
  const std::size_t workers;
  std::vector<HRESULT> codes;
  const std::vector<std::pair<int, int>> runs;  // [first, end) of the items of each run, in the order taken
  std::atomic<std::size_t> nextRun{0};
  std::atomic<bool> stopped{false};
};

KorArkArray<KorOrbStreamDownloadError> FailuresOf(const Batch& batch) {
  KorArkArray<KorOrbStreamDownloadError> failures;
  for (int i = 0; i < batch.sources.Size(); ++i) {
    const HRESULT hr = batch.codes[static_cast<std::size_t>(i)];
    if (SUCCEEDED(hr)) continue;
    KorOrbStreamDownloadError error;
    error.url = batch.sources[i];
    error.errorMessage = KorUnicodeString("Copy to " + batch.targets[i].ToUnicodeString().ConvertToChar() +
                                          " failed: " + ResultText(hr));
    failures.Append(std::move(error));
  }
  return failures;
}

// Runs the batch's workers on `executor`; `done` runs once, after the last worker.
// Captures the batch's copied streams when stream capture is configured (KorOrbUtils); never fails.
void CaptureBatch(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets) {
  KorOrbUtils::DumpUrlsAndStreams(sources, targets, 1);  // a copier's batch is a checkout
}

void RunOnExecutor(const std::shared_ptr<Batch>& batch, KorIAsyncExecutor& executor,
                   std::function<void(const Batch&)> done) {
  const std::size_t workers = batch->Workers();
  if (workers == 0) {
    done(*batch);
    return;
  }
  auto remaining = std::make_shared<std::atomic<std::size_t>>(workers);
  auto finish = std::make_shared<std::function<void(const Batch&)>>(std::move(done));
  for (std::size_t w = 0; w < workers; ++w) {
    executor.Post([batch, remaining, finish] {
      batch->Work();
      if (remaining->fetch_sub(1) != 1) return;
      CaptureBatch(batch->sources, batch->targets);
      (*finish)(*batch);
    });
  }
}

}  // namespace

HRESULT CopyThroughStreams(const KorOrbUrl& source, const KorOrbUrl& target, std::uint64_t& bytes) {
  std::string path;
  if (IsLocalFileUrl(target) && SUCCEEDED(NativePathOf(target, path))) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) CreateNativeFolders(path.substr(0, slash));
  }
  const HRESULT hr = KorOrbUrlAndStreamManager().CopyUrlToUrl(source, target, nullptr, 1);
  if (FAILED(hr)) return hr;
  bytes = 0;
  if (!LocalFileSize(target, bytes)) LocalFileSize(source, bytes);
  return hr;
}

std::size_t DefaultCopyThreads() {
  if (const char* text = std::getenv("ORB_FILE_COPY_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= 256) return static_cast<std::size_t>(value);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware == 0) return 1;
  return hardware > 8 ? 8 : hardware;
}

std::vector<HRESULT> CopyFileBatch(const KorArkArray<KorOrbUrl>& sources,
                                   const KorArkArray<KorOrbUrl>& targets, const FileCopySettings& settings,
                                   bool stopOnError) {
  Batch batch(sources, targets, settings, stopOnError);
  std::vector<std::thread> helpers;
  const std::size_t workers = batch.Workers();
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      helpers.emplace_back([&batch] { batch.Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running take every item
    }
  }
  batch.Work();
  for (std::thread& helper : helpers) helper.join();
  return std::move(batch.codes);
}

HRESULT BatchResult(const std::vector<HRESULT>& codes) {
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    if (FAILED(*it)) return *it;
  }
  return S_OK;
}

}  // namespace kor_vault_sites

using kor_vault_sites::BatchResult;
using kor_vault_sites::CopyFileBatch;
using kor_vault_sites::FileCopySettings;

KorOrbFileMassiveCopier* KorOrbFileMassiveCopier::Create(FileCopySettings settings) {
  return new KorOrbFileMassiveCopier(std::move(settings));
}

HRESULT KorOrbFileMassiveCopier::QueryInterface(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_KorIOrbMassiveCopy || iid == IID_KorIOrbMassiveCopy2) {
    *out = static_cast<KorIOrbMassiveCopy2*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

unsigned long KorOrbFileMassiveCopier::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long KorOrbFileMassiveCopier::Release() {
  const unsigned long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT KorOrbFileMassiveCopier::Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                                      const KorOrbMassiveCopyStatus* status,
                                      KorIOrbMassiveCopy::ErrorBehavior behaviour) {
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  return Copy(KorOrbUrlArrayOf(sources), KorOrbUrlArrayOf(targets), status,
              static_cast<unsigned char>(behaviour));
}

HRESULT KorOrbFileMassiveCopier::Copy(const KorArkArray<KorOrbUrl>& sources,
                                      const KorArkArray<KorOrbUrl>& targets, const KorOrbMassiveCopyStatus*,
                                      unsigned char behaviour) {
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  if (sources.Size() == 0) return S_OK;
  const bool stopOnError = behaviour == KorIOrbMassiveCopy::kStopOnError;
  const HRESULT result = BatchResult(CopyFileBatch(sources, targets, settings_, stopOnError));
  kor_vault_sites::CaptureBatch(sources, targets);
  return result;
}

KorOrbFileMassiveCopyAsync::KorOrbFileMassiveCopyAsync(FileCopySettings settings,
                                                       KorArkSR<KorIAsyncExecutor> pool)
    : settings_(std::move(settings)), pool_(std::move(pool)) {
  KOR_ASSERT(pool_ != nullptr, "KorOrbFileMassiveCopyAsync needs a pool");
}

HRESULT KorOrbFileMassiveCopyAsync::DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources,
                                                      const KorArkArray<KorOrbUrl>& targets,
                                                      KorOrbAsyncObject& context) {
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  auto* completion = dynamic_cast<KorOrbFileCopyAsyncContext*>(&context);
  auto batch = kor_vault_sites::Batch::Owning(sources, targets, settings_, false);
  kor_vault_sites::RunOnExecutor(batch, *pool_, [completion](const kor_vault_sites::Batch& done) {
    if (completion != nullptr && completion->done) completion->done(kor_vault_sites::FailuresOf(done));
  });
  return S_OK;
}

KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long> KorOrbFileMassiveCopyAsync::DownloadUrlsAsyncV2(
    const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets, const KorUuid&, bool,
    KorArkSR<KorIAsyncExecutor> executor, std::optional<KorUnicodeString>) {
  using Future = KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long>;
  if (sources.Size() != targets.Size()) return Future::FromError(E_INVALIDARG);
  KorAsyncPromise<KorArkArray<KorOrbStreamDownloadError>, long> promise("File copy");
  Future future = promise.GetFuture();
  auto batch = kor_vault_sites::Batch::Owning(sources, targets, settings_, false);
  KorIAsyncExecutor& runner = executor ? *executor : *pool_;
  kor_vault_sites::RunOnExecutor(batch, runner, [promise](const kor_vault_sites::Batch& done) {
    promise.SetValue(kor_vault_sites::FailuresOf(done));
  });
  return future;
}
