/*
 * Copies a batch of "pavo" URLs to their targets. Both Copy overloads meet in the array one, which
 * first gets the outcomes of all sources from FetchPavoTickets and then handles the items in order
 * over the same HTTP session. Fallback items go straight from URL to URL, while ticket and empty
 * items pass through DownloadPavoContent and then WriteTarget. The code of each item feeds the
 * progress record, the decision to stop and the final result.
 */
#include "sites/KorOrbPavoMassiveCopier.h"

#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "platform/KorArk/KorArkSR.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/KorOrbTempContentStream.h"

using kor_vault_sites::PavoItem;

namespace {

// Copies the complete content held in `file` into `target`'s stream.
HRESULT WriteTarget(kor_vault_sites::KorOrbAnonymousFile file, const KorOrbUrl& source,
                    const KorOrbUrl& target) {
  KorOrbUrlAndStreamManager streams;
  KorOrbURLConnection connection;
  HRESULT hr = streams.OpenConnection(target, connection, nullptr);
  KorILockBytes2* raw = nullptr;
  if (SUCCEEDED(hr)) connection.GetILockBytes2(raw);
  // `raw` stays null when the target could not be opened, which gives an empty holder. The next
  // line turns a successful open without a stream into E_UNEXPECTED, so the copy below never gets
  // a null target.
  KorArkSR<KorILockBytes2> targetStream = KorArkSR<KorILockBytes2>::Adopt(raw);
  if (SUCCEEDED(hr) && !targetStream) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) {
    // The stream takes over the file, so the downloaded content goes away when this block ends,
    // after the copy.
    KorArkSR<KorILockBytes2> content =
        KorArkSR<KorILockBytes2>::Adopt(KorOrbTempContentStream::Create(std::move(file)));
    hr = streams.CopyILB2ToILB2(content.get(), targetStream.get(), 0);
  }
  if (FAILED(hr)) {
    kor_vault_sites::LogPavoFailure(
        __LINE__, "Cannot write into " + KorOrbUrlForLog(target).ConvertToChar() + " the content of", source,
        "the target refused it", hr);
  }
  return hr;
}

}  // namespace

KorOrbPavoMassiveCopier* KorOrbPavoMassiveCopier::Create(kor_vault_sites::PavoSettings settings) {
  return new KorOrbPavoMassiveCopier(std::move(settings));
}

HRESULT KorOrbPavoMassiveCopier::Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                                      const KorOrbMassiveCopyStatus* status,
                                      KorIOrbMassiveCopy::ErrorBehavior behaviour) {
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  return Copy(KorOrbUrlArrayOf(sources), KorOrbUrlArrayOf(targets), status,
              static_cast<unsigned char>(behaviour));
}

HRESULT KorOrbPavoMassiveCopier::Copy(const KorArkArray<KorOrbUrl>& sources,
                                      const KorArkArray<KorOrbUrl>& targets, const KorOrbMassiveCopyStatus*,
                                      unsigned char behaviour) {
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  if (sources.Size() == 0) return S_OK;
  kor_vault_sites::KorOrbHttpSession http;
  // All tickets are requested before the first item is copied, and items[i] is the outcome of
  // sources[i].
  const std::vector<PavoItem> items = kor_vault_sites::FetchPavoTickets(http, settings_, sources);
  HRESULT result = S_OK;
  for (int i = 0; i < sources.Size(); ++i) {
    const PavoItem& item = items[static_cast<std::size_t>(i)];
    // This value stands only for kFailed items; both branches below overwrite it.
    HRESULT hr = item.failure;
    std::uint64_t bytes = 0;  // of a downloaded content (a fallback copy is not measured)
    if (item.kind == PavoItem::Kind::kFallback) {
      hr = KorOrbUrlAndStreamManager().CopyUrlToUrl(item.pelUrl, targets[i], nullptr, 1);
      if (FAILED(hr)) {
        kor_vault_sites::LogPavoFailure(
            __LINE__, "Cannot copy the fallback " + KorOrbUrlForLog(item.pelUrl).ConvertToChar() + " of",
            sources[i], "the copy failed", hr);
      }
    } else if (item.kind != PavoItem::Kind::kFailed) {
      kor_vault_sites::KorOrbAnonymousFile content;
      hr = kor_vault_sites::DownloadPavoContent(http, settings_, sources[i], item, content);
      // The size is read before the file is moved into WriteTarget. A failed write is therefore
      // still recorded with the number of bytes downloaded.
      if (SUCCEEDED(hr)) hr = content.Size(bytes);
      if (SUCCEEDED(hr)) hr = WriteTarget(std::move(content), sources[i], targets[i]);
    }
    // Recording comes before the stop check, so the item that ends the batch is recorded too,
    // while the items after it are not.
    KorOrbFileCopyProgress::Get().Record(sources[i], targets[i], hr, bytes);
    if (FAILED(hr)) {
      // A later failure replaces an earlier one, but a later success does not clear it: if items 1
      // and 3 of 5 fail, the result is the code of item 3.
      result = hr;
      if (behaviour == KorIOrbMassiveCopy::kStopOnError) break;
    }
  }
  return result;
}
