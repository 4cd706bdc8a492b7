#include "sites/KorOrbLocalFileUrl.h"

#include <cstdio>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorFileServices.h"

namespace kor_vault_sites {

const char kFileProtocol[] = "file";
const char kFileNoCacheProtocol[] = "FileNoCache";
const char kFileLargeProtocol[] = "FileLF";

bool IsLocalFileUrl(const KorOrbUrl& url) {
  if (!url.IsSet()) return false;
  const KorUnicodeString& protocol = url.GetProtocol();
  for (const char* known : {kFileProtocol, kFileNoCacheProtocol, kFileLargeProtocol}) {
    if (protocol.Compare(KorUnicodeString(known)) != 0) return true;
  }
  return false;
}

HRESULT NativePathOf(const KorOrbUrl& url, std::string& path) {
  if (!IsLocalFileUrl(url)) return E_INVALIDARG;
  KorUnicodeString native;
  const HRESULT hr = KorOrbUrlUtils::FromUrlToNativeFilePath(url, native, KorGetOperatingSystem());
  if (FAILED(hr)) return hr;
  std::string text;
  if (!native.ToNative(text) || text.empty()) return E_INVALIDARG;
  path = std::move(text);
  return S_OK;
}

HRESULT UrlOfNativePath(const std::string& path, const char* protocol, KorOrbUrl& url) {
  return KorOrbUrlUtils::CreateUrlFromPath(KorUnicodeString(path), KorUnicodeString(protocol), url);
}

std::string ResultText(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  const char* name = KorResultName(hr);
  return name == nullptr ? std::string(hex) : std::string(hex) + " (" + name + ")";
}

}  // namespace kor_vault_sites
