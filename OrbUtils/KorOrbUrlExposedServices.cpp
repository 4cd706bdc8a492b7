// KorOrbUrlExposedServices: "pel" URLs from server records and the physical "file" URLs of "PW" URLs.
#include "OrbUtils/KorOrbUrlExposedServices.h"

#include <memory>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorOrbReport.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorRealPathCache.h"

namespace {

// The text is built on the first call and shared afterwards; C++ makes the initialisation of a
// local static thread-safe, so concurrent first calls are fine.
const KorUnicodeString& PelPrefix() {
  static const KorUnicodeString text("pel://");
  return text;
}

const KorUnicodeString& PlmIdMarker() {
  static const KorUnicodeString text("PLMIDv2");
  return text;
}

// Deletes every URL of a list this file filled.
void FreeUrls(KorListPtrKorOrbUrl& urls) {
  urls.RemoveAll(KorCollec::FreeMemory);
}

}  // namespace

HRESULT KorOrbUrlExposedServices::CreatePelUrlFromData(const KorPelUrlData& data, KorOrbUrl& url) {
  KorUnicodeString text = PelPrefix();
  text += data.Site;
  text += u'/';
  text += PlmIdMarker();
  text += u'(';
  text += data.PlmIdPart1;
  text += u',';
  text += data.PlmIdPart2;
  text += u',';
  text += data.PlmIdPart3;
  text += u',';
  text += data.PlmIdPart4;
  text += u',';
  text += data.PlmIdPart5;
  text += u')';
  text += u'/';
  text += data.Tail;
  url = KorOrbUrl(text);
  return S_OK;
}

HRESULT KorOrbUrlExposedServices::GetPhysicalUrlPath(KorOrbUrl& url, KorOrbUrl& physical) {
  // Compare answers 2 for equal texts, not 0.
  if (url.GetProtocol().Compare(KorUnicodeString("PW")) != 2) {
    physical = url;
    return S_FALSE;
  }
  KorListPtrKorOrbUrl urls;
  urls.Append(&url);
  KorListPtrKorOrbUrl found;
  const HRESULT hr = GetPhysicalUrlPath(urls, found);
  // These lists count from 1. A success may still bring no URL, hence the size and null tests, and
  // the URL is copied out before FreeUrls deletes it.
  if (SUCCEEDED(hr) && found.Size() >= 1 && found[1] != nullptr) physical = *found[1];
  // Needed after a failure too, because the list form keeps the URLs it appended before a bad
  // path. `urls` is not freed: it holds the caller's own object.
  FreeUrls(found);
  return hr;
}

HRESULT KorOrbUrlExposedServices::GetPhysicalUrlPath(KorListPtrKorOrbUrl& urls,
                                                     KorListPtrKorOrbUrl& physical) {
  KorListValKorOrbReport reports;
  // The check receives one report for each URL, already in place.
  for (int i = 1; i <= urls.Size(); ++i) reports.Append(KorOrbReport());
  const HRESULT checked = KorOrbUrlAndStreamManager().CheckURLs(urls, reports);
  if (FAILED(checked)) return checked;
  KorRealPathCache realPaths;  // the streams of a list mostly share their folders
  for (int i = 1; i <= reports.Size(); ++i) {
    // The unique_ptr deletes the new URL when its conversion fails; the list takes over only
    // converted ones.
    auto url = std::make_unique<KorOrbUrl>();
    const HRESULT hr =
        KorOrbUrlUtils::CreateUrlFromPath(reports[i]._streamPath, KorUnicodeString("file"), *url, realPaths);
    if (FAILED(hr)) return hr;
    physical.Append(url.release());
  }
  return checked;
}
