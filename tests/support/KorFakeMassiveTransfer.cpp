/*
 * Stands in for objects that move many URLs at once: calls are written to a log as text and
 * answered with what the test has set, while no data is moved. Synchronous copiers and senders log
 * first and then return a preset result. The V2 asynchronous form parks a promise instead, and the
 * test settles these promises oldest first from another thread. The hooks at the end place a fake
 * in a site's out parameter with a reference for the receiver. Preset results and the observer
 * callback are plain public fields, so set them before other threads start calling.
 */
#include "tests/support/KorFakeMassiveTransfer.h"

#include <thread>
#include <utility>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend2.h"

namespace {

std::string DigestTexts(const KorArkArray<KorMD5>& digests) {
  std::string text;
  for (const KorMD5& digest : digests) {
    if (!text.empty()) text += " ";
    // The default digest becomes a word, which cannot be mistaken for hex text: a default digest
    // followed by a computed one gives "default", a space and 32 hex digits.
    if (digest.IsEqual(KorMD5::DEFAULT_KorMD5)) {
      text += "default";
      continue;
    }
    // An MD5 digest has 16 bytes, so its hex text takes 32 characters and the last one holds the
    // terminator that the append below relies on.
    char hex[33];
    digest.ConvertToHexaString(hex, sizeof hex);
    text += hex;
  }
  return text;
}

}  // namespace

std::string KorUrlTexts(const KorListPtrKorOrbUrl& urls) {
  std::string text;
  for (int i = 1; i <= urls.Size(); ++i) {
    if (i > 1) text += " ";
    // A null entry is written out and keeps its place, so a, null, b becomes "a null b" and the
    // sources still line up with the targets in the log.
    text += urls[i] ? urls[i]->ToUnicodeString().ConvertToChar() : std::string("null");
  }
  return text;
}

std::string KorUrlTexts(const KorArkArray<KorOrbUrl>& urls) {
  std::string text;
  for (const KorOrbUrl& url : urls) {
    if (!text.empty()) text += " ";
    text += url.ToUnicodeString().ConvertToChar();
  }
  return text;
}

// ---- copier ------------------------------------------------------------------------------------------

KorFakeMassiveCopier::KorFakeMassiveCopier(std::string label, int version,
                                           std::shared_ptr<KorFakeVaultSiteCallLog> log)
    : label_(std::move(label)), version_(version), log_(std::move(log)) {}

KorArkSR<KorFakeMassiveCopier> KorFakeMassiveCopier::Create(std::string label, int version,
                                                            std::shared_ptr<KorFakeVaultSiteCallLog> log) {
  // Adopt takes over the reference the new object starts with, so the answer is its first owner
  // and no extra release is needed.
  return KorArkSR<KorFakeMassiveCopier>::Adopt(
      new KorFakeMassiveCopier(std::move(label), version, std::move(log)));
}

// Both Copy forms exist whatever the version; a version 1 copier merely denies the newer
// interface, so a caller that probes for it has to use the list form. Every other request goes to
// the adaptor.
HRESULT KorFakeMassiveCopier::QueryInterface(const GUID& iid, void** out) {
  if (version_ < 2 && iid == IID_KorIOrbMassiveCopy2) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return KorOrbMassiveCopy_Adaptor::QueryInterface(iid, out);
}

// Both Copy forms share this count. The index is the number of batches before this one is added,
// and one lock covers both steps, so concurrent calls get different indexes. With results = {S_OK,
// E_FAIL} and result = S_OK, three calls answer S_OK, E_FAIL, S_OK.
HRESULT KorFakeMassiveCopier::Answer(int items) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t call = batches_.size();
  batches_.push_back(items);
  return call < results.size() ? results[call] : result;
}

std::vector<int> KorFakeMassiveCopier::BatchSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return batches_;
}

HRESULT KorFakeMassiveCopier::Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                                   const KorOrbMassiveCopyStatus*,
                                   KorIOrbMassiveCopy::ErrorBehavior behaviour) {
  // The log is optional: without one the call is still counted and answered.
  if (log_)
    log_->Record({label_, "Copy1", {KorUrlTexts(sources), KorUrlTexts(targets), std::to_string(behaviour)}});
  // Only the source count becomes the batch size; the number of targets is not compared with it.
  return Answer(sources.Size());
}

HRESULT KorFakeMassiveCopier::Copy(const KorArkArray<KorOrbUrl>& sources,
                                   const KorArkArray<KorOrbUrl>& targets, const KorOrbMassiveCopyStatus*,
                                   unsigned char flag) {
  if (log_)
    log_->Record({label_, "Copy", {KorUrlTexts(sources), KorUrlTexts(targets), std::to_string(flag)}});
  return Answer(sources.Size());
}

// ---- sender ------------------------------------------------------------------------------------------

KorFakeMassiveSender::KorFakeMassiveSender(std::string label, int version,
                                           std::shared_ptr<KorFakeVaultSiteCallLog> log)
    : label_(std::move(label)), version_(version), log_(std::move(log)) {}

KorArkSR<KorFakeMassiveSender> KorFakeMassiveSender::Create(std::string label, int version,
                                                            std::shared_ptr<KorFakeVaultSiteCallLog> log) {
  return KorArkSR<KorFakeMassiveSender>::Adopt(
      new KorFakeMassiveSender(std::move(label), version, std::move(log)));
}

// Unlike the copier, this does not pass other requests to its adaptor: an IID outside the two
// tested here gets null and E_NOINTERFACE.
HRESULT KorFakeMassiveSender::QueryInterface(const GUID& iid, void** out) {
  if (iid == IID_KorIOrbMassiveSend || (version_ >= 2 && iid == IID_KorIOrbMassiveSend2)) {
    // The reference taken here belongs to the caller. Both IIDs get the same KorIOrbMassiveSend2
    // pointer; the cast matters because a void pointer keeps no record of which base it came from.
    AddRef();
    *out = static_cast<KorIOrbMassiveSend2*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT KorFakeMassiveSender::Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                                   const KorOrbMassiveCopyStatus*,
                                   KorIOrbMassiveSend::ErrorBehavior behaviour) {
  if (log_)
    log_->Record({label_, "Send1", {KorUrlTexts(sources), KorUrlTexts(targets), std::to_string(behaviour)}});
  return result;
}

HRESULT KorFakeMassiveSender::Send(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorMD5>& digests,
                                   const KorArkArray<KorOrbUrl>& targets, KorOrbObserver& observer,
                                   unsigned char flag, const KorOrbMassiveCopyStatus*,
                                   KorIOrbMassiveSend::ErrorBehavior behaviour) {
  if (log_) {
    log_->Record({label_,
                  "Send",
                  {KorUrlTexts(sources), DigestTexts(digests), KorUrlTexts(targets), std::to_string(flag),
                   std::to_string(behaviour)}});
  }
  // Runs on the caller's thread after the call is logged, so entries the callback adds to the log
  // follow the "Send" entry. The result is read afterwards, so the callback can still change the
  // answer.
  if (onObserver) onObserver(observer);
  return result;
}

// ---- asynchronous copier --------------------------------------------------------------------------------

KorFakeAsyncCopier::KorFakeAsyncCopier(std::string label, std::shared_ptr<KorFakeVaultSiteCallLog> log)
    : label_(std::move(label)), log_(std::move(log)) {}

KorArkSR<KorFakeAsyncCopier> KorFakeAsyncCopier::Create(std::string label,
                                                        std::shared_ptr<KorFakeVaultSiteCallLog> log) {
  return KorArkSR<KorFakeAsyncCopier>::Adopt(new KorFakeAsyncCopier(std::move(label), std::move(log)));
}

HRESULT KorFakeAsyncCopier::DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources,
                                              const KorArkArray<KorOrbUrl>& targets,
                                              KorOrbAsyncObject& context) {
  if (log_) log_->Record({label_, "DownloadUrlsAsync", {KorUrlTexts(sources), KorUrlTexts(targets)}});
  // Context and sources are kept as bare addresses, without copy or ownership, so the caller must
  // keep the context alive while a test uses it. No promise is queued, so ResolveFromThread and
  // FailFromThread do not complete this form.
  std::lock_guard<std::mutex> lock(mutex_);
  contexts_.push_back(&context);
  sourceArrays_.push_back(&sources);
  return result;
}

KorFakeAsyncCopier::Future KorFakeAsyncCopier::DownloadUrlsAsyncV2(const KorArkArray<KorOrbUrl>& sources,
                                                                   const KorArkArray<KorOrbUrl>& targets,
                                                                   const KorUuid& correlationId, bool flag,
                                                                   KorArkSR<KorIAsyncExecutor> executor,
                                                                   std::optional<KorUnicodeString> taskName) {
  if (log_) {
    log_->Record({label_,
                  "DownloadUrlsAsyncV2",
                  {KorUrlTexts(sources), KorUrlTexts(targets), correlationId.ToString(), flag ? "1" : "0",
                   taskName ? taskName->ConvertToChar() : std::string("none")}});
  }
  // The future returned below comes from this local promise, while the test settles the copy in
  // pending_. This works only because copies of a promise share one state.
  KorAsyncPromise<Errors, long> promise(label_);
  std::lock_guard<std::mutex> lock(mutex_);
  sourceArrays_.push_back(&sources);
  pending_.push_back(promise);
  executors_.push_back(std::move(executor));
  return promise.GetFuture();
}

std::vector<KorOrbAsyncObject*> KorFakeAsyncCopier::Contexts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contexts_;
}

// The raw pointers carry no reference of their own; they stay valid while this copier lives,
// because executors_ holds on to what it received.
std::vector<KorIAsyncExecutor*> KorFakeAsyncCopier::Executors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<KorIAsyncExecutor*> executors;
  for (const auto& executor : executors_) executors.push_back(executor.get());
  return executors;
}

// Meant for comparing addresses, to see whether the same array was passed on. The arrays belong to
// the callers and may be gone, so do not dereference the pointers.
std::vector<const void*> KorFakeAsyncCopier::SourceArrays() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sourceArrays_;
}

int KorFakeAsyncCopier::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(pending_.size());
}

// Takes the promise out under the lock but leaves settling to the caller, after the lock is
// released. Code that reacts to the result can then call this copier again without blocking on
// mutex_. With A and B pending, the first call takes A and Pending() drops to 1.
std::optional<KorAsyncPromise<KorFakeAsyncCopier::Errors, long>> KorFakeAsyncCopier::TakePending() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return std::nullopt;
  KorAsyncPromise<Errors, long> promise = pending_.front();
  pending_.erase(pending_.begin());
  return promise;
}

bool KorFakeAsyncCopier::ResolveFromThread(Errors errors) {
  std::optional<KorAsyncPromise<Errors, long>> promise = TakePending();
  if (!promise) return false;
  // Capturing locals by reference is sound only because join() waits for the thread before they go
  // out of scope. It also means the value has been set when the test continues.
  std::thread([&] { promise->SetValue(std::move(errors)); }).join();
  return true;
}

// Draws from the same queue as ResolveFromThread: with two futures pending, a resolve followed by
// a fail completes the first and fails the second.
bool KorFakeAsyncCopier::FailFromThread(long error) {
  std::optional<KorAsyncPromise<Errors, long>> promise = TakePending();
  if (!promise) return false;
  std::thread([&] { promise->SetError(error); }).join();
  return true;
}

// ---- hand-out hooks ------------------------------------------------------------------------------------

KorOrbStreamDownloadError KorFakeDownloadError(const std::string& urlText, const std::string& message) {
  return KorOrbStreamDownloadError{KorOrbUrl(KorUnicodeString(urlText)), KorUnicodeString(message)};
}

std::function<HRESULT(KorIOrbMassiveCopy*&, KorOrbTransaction*)> KorHandOutCopier(
    KorArkSR<KorFakeMassiveCopier> copier, HRESULT answer) {
  // The captured smart pointer keeps the fake alive as long as the hook, even if the test drops
  // its own reference.
  return [copier, answer](KorIOrbMassiveCopy*& out, KorOrbTransaction*) {
    // The slot is filled whatever the answer is, so a failing answer can still come with a
    // referenced object.
    out = copier.get();
    if (out) out->AddRef();
    return answer;
  };
}

std::function<HRESULT(KorIOrbMassiveSend*&, KorOrbTransaction*)> KorHandOutSender(
    KorArkSR<KorFakeMassiveSender> sender, HRESULT answer) {
  return [sender, answer](KorIOrbMassiveSend*& out, KorOrbTransaction*) {
    // A null sender stays null through the cast, so the check below still guards AddRef.
    out = static_cast<KorIOrbMassiveSend2*>(sender.get());
    if (out) out->AddRef();
    return answer;
  };
}

std::function<HRESULT(KorIOrbMassiveCopyAsync*&)> KorHandOutAsyncCopier(KorArkSR<KorFakeAsyncCopier> copier) {
  return [copier](KorIOrbMassiveCopyAsync*& out) {
    out = copier.get();
    if (out) out->AddRef();
    // There is no answer parameter here: a null copier gives S_OK with a null out pointer.
    return S_OK;
  };
}
