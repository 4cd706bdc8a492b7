// KorOrbUrlUtils::RetrieveFileAccess: a local file that holds any URL's content.
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorFileServices.h"

namespace {

bool IsAW(const KorOrbUrl& url) {
  return url.GetProtocol().Compare(KorUnicodeString("AW")) == 2;
}

// `target` receives a new URL of the temporary cache site holding a copy of the URL's stream.
HRESULT CopyIntoTemporaryCache(KorOrbUrlAndStreamManager& streams, const KorOrbUrl& url, KorOrbUrl& target) {
  int index = 0;
  HRESULT hr = KorOrbPLMAndVaultSiteManager().FindIndexOfVaultSiteFromName(
      KorUnicodeString(KorOrbUrlUtils::kTemporaryCacheSiteName), index);
  if (FAILED(hr)) return hr;
  hr = streams.CreateUrlForUrlInCache(url, index, target, nullptr);
  if (FAILED(hr)) return hr;
  return streams.CopyUrlToUrl(url, target, nullptr, 1);
}

}  // namespace

HRESULT KorOrbUrlUtils::RetrieveFileAccess(const KorOrbUrl& url, KorUnicodeString& path) {
  const unsigned short os = KorGetOperatingSystem();
  KorOrbUrlAndStreamManager streams;
  KorOrbUrl target;
  // An "AW" URL has no file of its own: taking it as its own target would convert it back here.
  if (!IsAW(url) && streams.SupportFileAccess(url) == S_OK) {
    target = url;
  } else {
    const HRESULT hr = CopyIntoTemporaryCache(streams, url, target);
    if (FAILED(hr)) return hr;
    if (IsAW(target)) return E_FAIL;
  }
  return FromUrlToNativeFilePath(target, path, os);
}
