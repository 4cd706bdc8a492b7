#include "sites/KorOrbFileMassiveCopier.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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
// source or target of another site is copied through streams.
HRESULT CopyItem(const KorOrbUrl& source, const KorOrbUrl& target, const FileCopySettings& settings) {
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
      hr = CopyNativeFile(from, to, options, bytes);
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
  Batch(const KorArkArray<KorOrbUrl>& s, const KorArkArray<KorOrbUrl>& t, FileCopySettings copySettings, bool stop)
      : sources(s),
        targets(t),
        settings(std::move(copySettings)),
        stopOnError(stop),
        codes(static_cast<std::size_t>(sources.Size()), E_ABORT) {}
  // Holds copies of `s` and `t`.
  static std::shared_ptr<Batch> Owning(const KorArkArray<KorOrbUrl>& s, const KorArkArray<KorOrbUrl>& t,
                                       FileCopySettings copySettings, bool stop) {
    auto arrays = std::make_shared<std::pair<KorArkArray<KorOrbUrl>, KorArkArray<KorOrbUrl>>>(s, t);
    auto batch = std::make_shared<Batch>(arrays->first, arrays->second, std::move(copySettings), stop);
    batch->owned = std::move(arrays);
    return batch;
  }

  // Workers take runs of neighbouring items: neighbours mostly share a target folder, and files made in
  // one folder at the same time by several threads wait on that folder's lock.
  void Work() {
    const int count = sources.Size();
    const int run = RunLength();
    for (;;) {
      const int first = next.fetch_add(run, std::memory_order_relaxed);
      if (first >= count) return;
      const int end = first + run < count ? first + run : count;
      for (int i = first; i < end; ++i) {
        if (stopOnError && stopped.load(std::memory_order_relaxed)) return;
        const HRESULT hr = CopyItem(sources[i], targets[i], settings);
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

  std::size_t Workers() const {
    const std::size_t count = static_cast<std::size_t>(sources.Size());
    const std::size_t threads = settings.threads == 0 ? 1 : settings.threads;
    return count < threads ? count : threads;
  }

  const KorArkArray<KorOrbUrl>& sources;
  const KorArkArray<KorOrbUrl>& targets;
  std::shared_ptr<const void> owned;  // the arrays of an owning batch
  const FileCopySettings settings;
  const bool stopOnError;
  std::vector<HRESULT> codes;
  std::atomic<int> next{0};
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
