// KorOrbUrlAndStreamSessionManager: the process-wide service through which every URL operation reaches the
// vault site in charge of it.
//
// It routes each operation to the registry's component for the URL or registry index, asks it for the
// interface the operation needs and answers the site's result code unchanged (E_FAIL when no site or no
// such interface). Groups of members, one source module each:
//   KorOrbUrlAndStreamSessionManager.cpp                  instance, lock, routing helpers, error rule
//   KorOrbUrlAndStreamSessionManager_VaultServices.cpp    connections, URL life cycle, large files, checks
//   KorOrbUrlAndStreamSessionManager_Transactions.cpp     transactions
//   KorOrbUrlAndStreamSessionManager_StreamServices.cpp   single-stream copies, sizes, digests, integrity
//   KorOrbUrlAndStreamSessionManager_MassiveStreamServices.cpp  transfers of whole URL lists
//   the asynchronous download module                       background downloads with futures
//
// Result codes: *T* below is a KorOrbTransaction* that may be null. Failures of vault sites are returned
// as they are; with "RUX_VERBOSE_ORBURL_ERROR" set they are also logged (CreateOrbErrorIfNecessary).
//
// Threads: only OpenConnection locks (_locker, for its whole duration, non-recursive: a vault site must
// not call OpenConnection from its own). Everything else runs concurrently and relies on the registry not
// being changed meanwhile; transactions must not be started or ended while their operations run.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkList.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/KorAsyncLibrary/KorAsyncFuture.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KorOrbMassiveOperator;
struct KorOrbMassiveItems;
struct KorOrbMassiveScratch;
class KorOrbRouteMemo;
// Caller-defined context of DownloadUrlsAsync, handed to the vault sites unchanged; never read here.
struct KorOrbAsyncObject;
// Error record of DownloadUrlsAsyncV2: the URL whose download failed and the site's text for it.
struct KorOrbStreamDownloadError;

class KOR_ORB_API KorOrbUrlAndStreamSessionManager {
 public:
  // Transfer kinds of _MassiveTransfer (a bit set: 2 asks for a source-side, 1 for a target-side operator).
  static constexpr int kTransferUpload = 1;
  static constexpr int kTransferDownload = 2;
  static constexpr int kTransferCopy = 3;

  // ---- instance and helpers -------------------------------------------------------------------------

  // The single instance, made on first use (thread-safe) and destroyed at process exit. Never null.
  static KorOrbUrlAndStreamSessionManager* GetSessionManager();
  static KorOrbUrlAndStreamSessionManager& GetSessionManagerRef();

  KorOrbUrlAndStreamSessionManager() = default;
  ~KorOrbUrlAndStreamSessionManager() = default;

  // S_OK; nothing else.
  HRESULT Init();

  // The registry's component of `index`, or null (no registry, index outside the table, empty slot).
  KorArkSR<KorIOrbSoftComponent> GetVaultSiteComponent(int index) const;
  // The registry's component in charge of `url` (the registry's prefix walk), or null.
  KorArkSR<KorIOrbSoftComponent> GetVaultSiteComponentInChargeOf(const KorOrbUrl& url) const;
  // The same, through `memo` when it is not null (see KorOrbRouteMemo).
  KorArkSR<KorIOrbSoftComponent> GetVaultSiteComponentInChargeOf(const KorOrbUrl& url,
                                                                 KorOrbRouteMemo* memo) const;

  // The error rule: answers `result` unchanged, always. When it is a failure and "RUX_VERBOSE_ORBURL_ERROR"
  // is set (read once per process, on the rule's first use, success or not), logs the catalog text of
  // `messageId` ("ERR_UrlAndStreamManager.InternalError" when null) under "ORB_URL", severity 1. Nothing
  // is published.
  static HRESULT CreateOrbErrorIfNecessary(HRESULT result, const char* messageId);

  // Held for the whole of OpenConnection, released on every return path. Nothing else locks it.
  static std::mutex _locker;

  // ---- vault services ------------------------------------------------------------------------------
  // Each answers the site's result, or E_FAIL when no site takes the URL / index or the site lacks the
  // interface; failures go through the error rule with the id named in the comment.

  // Opens `connection` on `url` (its URL and byte stream are the site's). Tells the site of `transaction`
  // once. Serialised with every other OpenConnection. Id "ERR_UrlAndStreamManager.InternalError".
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction);
  // The site's answer about `url`, routed by the URL or by the index. Id InternalError.
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);
  HRESULT QueryUrl(int index, const KorOrbUrl& url, KorOrbTransaction* transaction);
  // Id "ERR_UrlAndStreamManager.UrlReleaseFailed".
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  // `created` is a new URL of site `index` made from `pattern` holding a copy of `source`'s stream. A site
  // answering E_NOTIMPL gets the URL made from the pattern and the stream copied here (CopyUrlToUrl with
  // flag 1); the last call's result is the result. Id "ERR_UrlAndStreamManager.UrlCloneFailed".
  HRESULT CloneURL(int index, const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction);
  // A new URL from `pattern`, by the pattern's site or site `index`. Id "...UrlCreationFailed".
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction);
  HRESULT CreateUrlFromUrlPattern(int index, const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction);
  // A new URL of site `index` made from an empty pattern; `url` takes no part. Id "...UrlCreationFailed".
  HRESULT CreateUrlForUrlInCache(const KorOrbUrl& url, int index, KorOrbUrl& created,
                                 KorOrbTransaction* transaction);
  // The site's large-file URL for the identifier of `url`. Id "...LargeFileUrlCreationFailed".
  HRESULT ComputeURLForLargeFileAccess(const KorOrbUrl& url, KorOrbUrl& largeFileUrl);
  // The site's answer, returned as it is (no error rule).
  HRESULT SupportLargeFile(const KorOrbUrl& url);
  // The path behind a hard-link URL. Id "...LargeFileUrlCreationFailed".
  HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path);
  // `created` is the source site's large-file URL for the identifier of `target`, into which `source` is
  // then downloaded (facade's DownloadUrls, flag 1). Id "...LargeFileUrlCreationFailed".
  HRESULT CreateHardLinkW(const KorOrbUrl& source, const KorOrbUrl& target, KorOrbUrl& created);
  // Appends site `index`'s URL prefixes (the caller frees them); the site's result, no error rule.
  HRESULT GetVaultSiteUrlPrefixes(int index, KorListPtrKorOrbUrl& prefixes, KorOrbTransaction* transaction);
  // The whole list goes to the site of its first URL. E_INVALIDARG for an empty list or a null first
  // entry (no site to ask). Id InternalError.
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports);

  // ---- transactions (all answer S_OK) -------------------------------------------------------------

  // Enters the transaction's ident with no site told yet, replacing an earlier entry. Null: nothing.
  HRESULT StartTransaction(KorOrbTransaction* transaction);
  // Tells every site told of the transaction, in the order they were told, and forgets the transaction.
  // Null or not started: nothing.
  HRESULT EndTransaction(KorOrbTransaction* transaction);

  // ---- stream services -----------------------------------------------------------------------------

  // Opens both streams, copies the source into the target, closes both; logs failures ("ORB_001").
  // REQUIRES: source && target.
  HRESULT CopyILB2ToILB2(KorILockBytes2* source, KorILockBytes2* target, std::uint32_t mode);
  // Copies every byte of the opened source to the same offsets of the opened target, through one buffer of
  // at most 300000 bytes. S_FALSE for an empty source (target untouched); E_FAIL for a short read or
  // write (bytes already written stay). Never opens, closes, flushes or resizes. REQUIRES: both non-null.
  HRESULT CopyILBtoILB_internal(KorILockBytes2* source, KorILockBytes2* target);
  // Copies the stream of `source` into that of `target` through connections; S_OK at once for equal URLs.
  // With flag 0 the source is first opened share-deny-none, then without it. Logs failures ("ORB_001").
  HRESULT CopyUrlToUrl(const KorOrbUrl& source, const KorOrbUrl& target, KorOrbTransaction* transaction,
                       unsigned char flag);
  // Adds one size per URL to `sizes`, one site call per vault site (sites told apart by component name).
  // E_INVALIDARG when `sizes` is not empty or `urls` is; E_FAIL unless every URL was measured.
  HRESULT GetSizeOfStreams(const KorArkArray<KorOrbUrl>& urls, KorOrbStreamSizes& sizes,
                           KorOrbTransaction* transaction);
  // The size of one "AW" stream. E_INVALIDARG unless `sizes` is empty and the URL is a set "AW" URL;
  // E_FAIL unless exactly one size was added.
  HRESULT GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes);
  // The site's digest of the stream; no error rule.
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  // The site's integrity check; error rule with the default id.
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;

  // ---- massive transfers ----------------------------------------------------------------------------

  // Item i of `sources` to item i of `targets`, grouped per vault site. E_INVALIDARG for arrays of
  // different sizes; S_FALSE when items without a site were dropped.
  HRESULT CopyUrlsToUrls(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                         KorOrbTransaction* transaction);
  // As CopyUrlsToUrls through the target sites' senders; `digests` (one per item) may be null.
  HRESULT UploadUrls(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                     KorOrbTransaction* transaction, const KorArkArray<KorMD5>* digests);
  // Through the source sites' copiers, in batches of 10000 items. REQUIRES: arrays of the same size.
  HRESULT DownloadUrls(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                       KorOrbTransaction* transaction, unsigned char flag);

  // ---- asynchronous downloads ---------------------------------------------------------------------

  // Hands each site with an asynchronous copier its share of the items and `context`; answers the first
  // failing code, or S_OK.
  HRESULT DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                            KorOrbAsyncObject& context);
  // Starts each site's download and answers a future of all their error records, failing with E_FAIL when
  // one site's future fails. The id, flag, executor and task name go to every site unchanged.
  KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long> DownloadUrlsAsyncV2(
      const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets, KorUuid correlationId,
      bool flag, KorArkSR<KorIAsyncExecutor> executor,
      std::optional<KorUnicodeString> taskName = std::nullopt);

 private:
  // Tells site `index` of the transaction once (when it answers the transaction interface). S_OK.
  HRESULT StartTransactionOnSingleVault(KorOrbTransaction* transaction, int index);

  // One transfer of kind kTransfer*: the items first .. first + count - 1 of `all`; batches that are not
  // the whole of `all` are copied into `scratch` one at a time.
  HRESULT _MassiveTransfer(const KorOrbMassiveItems& all, int first, int count, KorOrbTransaction* transaction,
                           int kind, unsigned char flag, KorOrbMassiveScratch& scratch);
  // Files item `item` of `all` with the operator that will move it.
  void _PrepareCopy(const KorOrbMassiveItems& all, int item, KorArkList<KorOrbMassiveOperator>& sourceOperators,
                    KorArkList<KorOrbMassiveOperator>& targetOperators,
                    KorArkSR<KorOrbMassiveOperator>& fallbackOperator, int kind,
                    KorOrbTransaction* transaction, KorOrbRouteMemo& sourceMemo, KorOrbRouteMemo& targetMemo);
  // Runs one operator's batch of `all`.
  HRESULT _CreateAndProcessCopy(KorOrbMassiveOperator* massiveOperator, const KorOrbMassiveItems& all,
                                KorOrbMassiveScratch& scratch, KorOrbTransaction* transaction,
                                unsigned char flag);
  // Diagnostic existence check of downloaded targets ("RUX_CHECK_CACHE").
  HRESULT _CheckStreams(const KorArkArray<KorOrbUrl>& targets);
};

namespace Orb {

// The size of the stream behind `connection`: opens it with `mode` (option 0), reads its size, closes it.
// Answers the size reading's result; `size` is meaningful only on success. A failure to take or open the
// stream is answered as it is (E_FAIL for a connection without a stream).
KOR_ORB_API HRESULT GetSizeOfConnection(const KorOrbURLConnection& connection, std::uint32_t mode,
                                        std::int64_t& size);

}  // namespace Orb
