#include "sites/KorOrbLocalFileUrl.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "OrbUtils/KorOrbUrlUtils.h"

namespace kor_vault_sites {

const char kFileProtocol[] = "file";
const char kFileNoCacheProtocol[] = "FileNoCache";
const char kFileLargeProtocol[] = "FileLF";

namespace {

// True when `units` are the ASCII characters of `ascii`, exactly.
bool IsAscii(const std::u16string& units, std::string_view ascii) {
  return std::equal(units.begin(), units.end(), ascii.begin(), ascii.end(),
                    [](char16_t unit, char c) { return unit == static_cast<unsigned char>(c); });
}

// What KorOrbUrlUtils::FromUrlToNativeFilePath gives for a local-file URL on this system of '/' paths, made
// in one buffer without copying the URL: "/SITE/IDENTIFIER", "?SEARCH" after it when there is one, the
// first '/' left out when the site begins with one. The pieces are joined by ASCII characters, so their
// native forms appended one after the other are the native form of the joined path. False when a piece
// has no native form.
bool SlashPathOf(const KorOrbUrl& url, std::string& text) {
  const KorUnicodeString& site = url.GetSite();
  const KorUnicodeString& search = url.GetSearchPart();
  text.reserve(2 + site.Units().size() + url.GetIdentifier().Units().size() + search.Units().size());
  if (site.SearchChar(u'/') != 0) text += '/';
  if (!KorAppendUtf16AsNative(site.Units(), text)) return false;
  text += '/';
  if (!KorAppendUtf16AsNative(url.GetIdentifier().Units(), text)) return false;
  if (search.IsEmpty()) return true;
  text += '?';
  return KorAppendUtf16AsNative(search.Units(), text);
}

}  // namespace

bool IsLocalFileUrl(const KorOrbUrl& url) {
  if (!url.IsSet()) return false;
  const std::u16string& protocol = url.GetProtocol().Units();
  for (const char* known : {kFileProtocol, kFileNoCacheProtocol, kFileLargeProtocol}) {
    if (IsAscii(protocol, known)) return true;
  }
  return false;
}

HRESULT NativePathOf(const KorOrbUrl& url, std::string& path) {
  if (!IsLocalFileUrl(url)) return E_INVALIDARG;
  std::string text;
  if (!SlashPathOf(url, text) || text.empty()) return E_INVALIDARG;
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
