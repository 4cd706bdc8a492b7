// KorOrbUrlExposedServices: turns other descriptions of a stream into URLs. The "pel" URL of an object
// described by a KorPelUrlData record, and, for "PW" URLs, the "file" URL of the local file that holds
// the stream. Holds no data: call the operations on a default-constructed object, from any thread.
#pragma once

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/KorPelUrlData.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbUrlExposedServices {
 public:
  KorOrbUrlExposedServices() = default;

  // `url` receives the URL parsed from the text
  //   "pel://" Site "/PLMIDv2(" Part1 "," Part2 "," Part3 "," Part4 "," Part5 ")/" Tail
  // Nothing is escaped: a field holding "/" or "?" changes how the text parses (a "?" in Tail starts
  // the search part). An empty Site gives an empty site. Always S_OK.
  HRESULT CreatePelUrlFromData(const KorPelUrlData& data, KorOrbUrl& url);

  // For a URL whose protocol is exactly "PW": the list form below on a list holding only `url`; when it
  // succeeds with a URL, `physical` receives that URL. Answers the list form's result (`physical` is
  // untouched when it fails or gives no URL).
  // For any other URL: `physical` receives a copy of `url` and S_FALSE is answered.
  HRESULT GetPhysicalUrlPath(KorOrbUrl& url, KorOrbUrl& physical);

  // Asks the URL and stream services to check `urls` (KorOrbUrlAndStreamManager::CheckURLs); each
  // report's native stream path then becomes a new "file" URL appended to `physical`, in order. The
  // caller owns (and deletes) the URLs appended.
  // Results: the check's failure (nothing appended); the first path that cannot be converted
  // (E_FAIL; the URLs appended before it stay); otherwise the check's result.
  HRESULT GetPhysicalUrlPath(KorListPtrKorOrbUrl& urls, KorListPtrKorOrbUrl& physical);
};
