// Fakes of the massive-transfer objects that vault sites hand out: massive copiers and senders of both
// interface versions, and asynchronous copiers whose futures a test resolves (from any thread).
//
// Each fake records its calls in a KorFakeVaultSiteCallLog (shared with the fake sites, so one log shows
// the order of everything), under the label it was made with as class name:
//   copier  "Copy"  {sources, targets, flag}              (array form, version 2)
//           "Copy1" {sources, targets, behaviour}         (list form, version 1)
//   sender  "Send"  {sources, digests, targets, flag, behaviour}  (array form, version 2)
//           "Send1" {sources, targets, behaviour}         (list form, version 1)
//   async   "DownloadUrlsAsync"   {sources, targets}
//           "DownloadUrlsAsyncV2" {sources, targets, correlation id, flag, task name or "none"}
// URL lists are their texts joined by " "; digests are "default" or their hex text, joined by " ".
//
// A site hands a fake out through the hooks made by KorHandOutCopier / KorHandOutSender /
// KorHandOutAsyncCopier (each hand-out carries a reference of its own).
//
//   auto log = std::make_shared<KorFakeVaultSiteCallLog>();
//   auto copier = KorFakeMassiveCopier::Create("copierA", 2, log);
//   site.Configure().createCopy = KorHandOutCopier(copier);
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"
#include "OrbCoreSession/KorOrbMassiveSend_Adaptor.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopyAsync.h"
#include "platform/KorArk/KorArkSR.h"
#include "tests/support/KorFakeVaultSite.h"

class KorOrbObserver;

class KorFakeMassiveCopier : public KorOrbMassiveCopy_Adaptor {
 public:
  // `version` 1 answers only IID_KorIOrbMassiveCopy; 2 also IID_KorIOrbMassiveCopy2.
  static KorArkSR<KorFakeMassiveCopier> Create(std::string label, int version,
                                               std::shared_ptr<KorFakeVaultSiteCallLog> log);

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  HRESULT Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveCopy::ErrorBehavior behaviour) override;
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
               const KorOrbMassiveCopyStatus* status, unsigned char flag) override;

  // What each Copy answers (S_OK by default); `calls` counts from the first call: result of call n
  // (0-based) is results[n] when given, else `result`.
  HRESULT result = S_OK;
  std::vector<HRESULT> results;
  // Item counts of the calls received, in order.
  std::vector<int> BatchSizes() const;

 private:
  KorFakeMassiveCopier(std::string label, int version, std::shared_ptr<KorFakeVaultSiteCallLog> log);
  HRESULT Answer(int items);

  std::string label_;
  int version_;
  std::shared_ptr<KorFakeVaultSiteCallLog> log_;
  mutable std::mutex mutex_;
  std::vector<int> batches_;
};

class KorFakeMassiveSender : public KorOrbMassiveSend_Adaptor {
 public:
  // `version` 1 answers only IID_KorIOrbMassiveSend; 2 also IID_KorIOrbMassiveSend2.
  static KorArkSR<KorFakeMassiveSender> Create(std::string label, int version,
                                               std::shared_ptr<KorFakeVaultSiteCallLog> log);

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  HRESULT Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveSend::ErrorBehavior behaviour) override;
  using KorOrbMassiveSend_Adaptor::Send;
  HRESULT Send(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorMD5>& digests,
               const KorArkArray<KorOrbUrl>& targets, KorOrbObserver& observer, unsigned char flag,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveSend::ErrorBehavior behaviour) override;

  HRESULT result = S_OK;
  // Called by the array form with the observer it received (before it answers).
  std::function<void(KorOrbObserver&)> onObserver;

 private:
  KorFakeMassiveSender(std::string label, int version, std::shared_ptr<KorFakeVaultSiteCallLog> log);

  std::string label_;
  int version_;
  std::shared_ptr<KorFakeVaultSiteCallLog> log_;
};

class KorFakeAsyncCopier : public KorIOrbMassiveCopyAsync {
 public:
  using Errors = KorArkArray<KorOrbStreamDownloadError>;
  using Future = KorAsyncFuture<Errors, long>;

  static KorArkSR<KorFakeAsyncCopier> Create(std::string label, std::shared_ptr<KorFakeVaultSiteCallLog> log);

  HRESULT DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                            KorOrbAsyncObject& context) override;
  Future DownloadUrlsAsyncV2(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                             const KorUuid& correlationId, bool flag, KorArkSR<KorIAsyncExecutor> executor,
                             std::optional<KorUnicodeString> taskName) override;

  // What DownloadUrlsAsync answers.
  HRESULT result = S_OK;
  // The context objects DownloadUrlsAsync received, and the executors DownloadUrlsAsyncV2 received.
  std::vector<KorOrbAsyncObject*> Contexts() const;
  std::vector<KorIAsyncExecutor*> Executors() const;
  // The source arrays both forms received (their addresses), in call order.
  std::vector<const void*> SourceArrays() const;

  // Resolves the oldest pending V2 future from a new thread (joined before answering): with `errors`, or
  // failing with `error`. Answers false when none is pending.
  bool ResolveFromThread(Errors errors);
  bool FailFromThread(long error);
  int Pending() const;

 private:
  KorFakeAsyncCopier(std::string label, std::shared_ptr<KorFakeVaultSiteCallLog> log);
  std::optional<KorAsyncPromise<Errors, long>> TakePending();

  std::string label_;
  std::shared_ptr<KorFakeVaultSiteCallLog> log_;
  mutable std::mutex mutex_;
  std::vector<KorAsyncPromise<Errors, long>> pending_;
  std::vector<KorOrbAsyncObject*> contexts_;
  std::vector<KorArkSR<KorIAsyncExecutor>> executors_;
  std::vector<const void*> sourceArrays_;
};

// An error record for `urlText` with `message`.
KorOrbStreamDownloadError KorFakeDownloadError(const std::string& urlText, const std::string& message);

// Hooks for KorFakeVaultSiteConfig: hand the fake out with a reference for the caller (null hands out
// nothing). The hook's answer is `answer`.
std::function<HRESULT(KorIOrbMassiveCopy*&, KorOrbTransaction*)> KorHandOutCopier(
    KorArkSR<KorFakeMassiveCopier> copier, HRESULT answer = S_OK);
std::function<HRESULT(KorIOrbMassiveSend*&, KorOrbTransaction*)> KorHandOutSender(
    KorArkSR<KorFakeMassiveSender> sender, HRESULT answer = S_OK);
std::function<HRESULT(KorIOrbMassiveCopyAsync*&)> KorHandOutAsyncCopier(KorArkSR<KorFakeAsyncCopier> copier);

// "a b c": the texts of the URLs (list positions from 1, array from 0).
std::string KorUrlTexts(const KorListPtrKorOrbUrl& urls);
std::string KorUrlTexts(const KorArkArray<KorOrbUrl>& urls);
