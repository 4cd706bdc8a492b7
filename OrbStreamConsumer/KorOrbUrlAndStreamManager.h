// KorOrbUrlAndStreamManager: the class through which applications and the library's own utilities use the
// URL and stream services. It holds nothing: each operation forwards to the process-wide
// KorOrbUrlAndStreamSessionManager (E_FAIL if it cannot be had) and answers its result; see that class
// for what each operation does. Two operations are the facade's own: SupportFileAccess and
// AppendBufferInUrl. No locking of its own.
#pragma once

#include <cstdint>
#include <optional>

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/KorAsyncLibrary/KorAsyncFuture.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

struct KorOrbAsyncObject;
struct KorOrbStreamDownloadError;

class KOR_ORB_API KorOrbUrlAndStreamManager {
 public:
  KorOrbUrlAndStreamManager() = default;
  // `name` is not kept.
  explicit KorOrbUrlAndStreamManager(const KorUnicodeString& name);

  // ---- vault services ------------------------------------------------------------------------------
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction);
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);
  HRESULT QueryUrl(int index, const KorOrbUrl& url, KorOrbTransaction* transaction);
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  HRESULT CloneURL(int index, const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction);
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction);
  HRESULT CreateUrlFromUrlPattern(int index, const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction);
  HRESULT CreateUrlForUrlInCache(const KorOrbUrl& url, int index, KorOrbUrl& created,
                                 KorOrbTransaction* transaction);
  HRESULT ComputeURLForLargeFileAccess(const KorOrbUrl& url, KorOrbUrl& largeFileUrl);
  HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path);
  HRESULT CreateHardLinkW(const KorOrbUrl& source, const KorOrbUrl& target, KorOrbUrl& created);
  HRESULT SupportLargeFile(const KorOrbUrl& url);
  HRESULT GetVaultSiteUrlPrefixes(int index, KorListPtrKorOrbUrl& prefixes, KorOrbTransaction* transaction);
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports);

  // ---- transactions --------------------------------------------------------------------------------
  HRESULT StartTransaction(KorOrbTransaction* transaction);
  HRESULT EndTransaction(KorOrbTransaction* transaction);

  // ---- stream services -----------------------------------------------------------------------------
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  HRESULT GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes);
  HRESULT GetSizeOfStreams(const KorArkArray<KorOrbUrl>& urls, KorOrbStreamSizes& sizes,
                           KorOrbTransaction* transaction);
  // The list's non-null URLs, in order, measured as the array form does.
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes,
                           KorOrbTransaction* transaction);
  HRESULT CopyUrlToUrl(const KorOrbUrl& source, const KorOrbUrl& target, KorOrbTransaction* transaction,
                       unsigned char flag);
  // The lists' non-null URLs, in order, copied as CopyUrlsToUrls does.
  HRESULT CopyUrlToUrl(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                       KorOrbTransaction* transaction);
  // E_INVALIDARG when either stream is null.
  HRESULT CopyILB2ToILB2(KorILockBytes2* source, KorILockBytes2* target, unsigned long mode);

  // ---- transfers of URL lists ----------------------------------------------------------------------
  HRESULT CopyUrlsToUrls(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                         KorOrbTransaction* transaction);
  HRESULT DownloadUrls(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                       KorOrbTransaction* transaction, unsigned char flag);
  HRESULT UploadUrls(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                     KorOrbTransaction* transaction, const KorArkArray<KorMD5>* digests);
  HRESULT DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                            KorOrbAsyncObject& context);
  KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long> DownloadUrlsAsyncV2(
      const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets, KorUuid correlationId,
      bool flag, KorArkSR<KorIAsyncExecutor> executor,
      std::optional<KorUnicodeString> taskName = std::nullopt);

  // ---- the facade's own ----------------------------------------------------------------------------

  // S_OK when the URL's protocol is "file", "FileNoCache", "QuiltVS" or "PW"; S_FALSE otherwise.
  HRESULT SupportFileAccess(const KorOrbUrl& url) const;

  // Appends `count` bytes of `buffer` at the end of the URL's stream (accepted protocols: those of
  // SupportFileAccess, and "AW"). Answers E_INVALIDARG for another protocol, or a null buffer with a
  // non-zero count, before any site is asked; the connection's failure when it cannot be opened or has no
  // stream; otherwise the result of opening, measuring, writing (E_FAIL when fewer bytes were written)
  // and closing the stream. The open takes the stream's exclusive hold; while another append holds it
  // the open is tried again for up to 5 seconds, then the sharing failure is answered. An append is
  // whole or absent: after a failed or short write the stream is cut back to its size before the call
  // (SetSize); only a Close that fails after the whole write may leave the bytes there. A failure other than E_INVALIDARG releases the URL (ReleaseURL) only when the stream was
  // not there before the call (its Stat before the open failed): data that existed is never released.
  HRESULT AppendBufferInUrl(const KorOrbUrl& url, char* buffer, unsigned int count);
};
