// Fuzzes the URL conversions of outside text: the input's bytes are taken as a path (UTF-8 text) and as
// a vault id. Checks, on any input:
// - a refused path or vault id leaves the output URL untouched; an accepted path gives a "file" or "pel"
//   URL whose slash path can be built;
// - forms other than ISTO and server references carry no backslash into site or identifier;
// - a URL whose site is not empty and holds no "/" comes back from its vault id with the same site and
//   identifier;
// - an accepted vault id in well-formed UTF-8 is given back byte for byte by the URL it decodes to;
// - a merge keeps the reference's protocol and site and places its identifier under the reference's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/KorOrbUrlUtils.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool StartsWith(const KorUnicodeString& text, const KorUnicodeString& prefix) {
  return text.SearchSubString(prefix) == 0;
}

const KorOrbUrl& Sentinel() {
  static const KorOrbUrl url(KorUnicodeString("sentinel://untouched/id?k=v"));
  return url;
}

void CheckVaultIdRoundTrip(const KorOrbUrl& url) {
  if (url.GetSite().IsEmpty() || url.GetSite().SearchChar(u'/') >= 0) return;
  _SEQUENCE_SEQUENCE_octet id;
  Check(KorOrbUrlUtils::FromUrlToVaultId(url, id) == S_OK);
  KorOrbUrl back;
  Check(KorOrbUrlUtils::FromVaultIdToUrl(id, back) == S_OK);
  Check(back.GetProtocol() == KorUnicodeString("vault"));
  Check(back.GetSite() == url.GetSite() && back.GetIdentifier() == url.GetIdentifier());
}

void CheckMerge(const KorOrbUrl& pattern, const KorOrbUrl& reference) {
  KorOrbUrl out;
  Check(KorOrbUrlUtils::MergeUrlFromReference(pattern, reference, out) == S_OK);
  Check(out.GetProtocol() == reference.GetProtocol() && out.GetSite() == reference.GetSite());
  Check(out.GetSearchPart().IsEmpty());
  Check(StartsWith(out.GetIdentifier(), reference.GetIdentifier()));
}

void FuzzPath(const KorUnicodeString& text) {
  KorOrbUrl url = Sentinel();
  const HRESULT hr = KorOrbUrlUtils::CreateUrlFromPath(text, KorUnicodeString("file"), url);
  if (hr != S_OK) {
    Check(hr == E_FAIL && url == Sentinel());
    return;
  }
  const bool pel = url.GetProtocol() == KorUnicodeString("pel");
  Check(pel || url.GetProtocol() == KorUnicodeString("file"));
  if (!pel && !StartsWith(url.GetSite(), KorUnicodeString("ISTO:"))) {
    Check(url.GetSite().SearchChar(u'\\') < 0 && url.GetIdentifier().SearchChar(u'\\') < 0);
  }
  KorUnicodeString path;
  Check(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0) == S_OK);
  Check(path.GetLengthInChar() >=
        url.GetSite().GetLengthInChar() + url.GetIdentifier().GetLengthInChar() + 1);
  KorUnicodeString windows;
  KorOrbUrlUtils::FromUrlToNativeFilePath(url, windows, 1);
  CheckVaultIdRoundTrip(url);
  CheckMerge(url, url);
  CheckMerge(Sentinel(), url);
}

void FuzzVaultId(std::string_view bytes) {
  const _SEQUENCE_SEQUENCE_octet id(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<unsigned int>(bytes.size()));
  KorOrbUrl url = Sentinel();
  const HRESULT hr = KorOrbUrlUtils::FromVaultIdToUrl(id, url);
  if (hr != S_OK) {
    Check(hr == E_FAIL && url == Sentinel());
    return;
  }
  Check(bytes.substr(0, 8) == "vault://" && url.GetProtocol() == KorUnicodeString("vault"));
  Check(!url.GetSite().IsEmpty() && url.GetSearchPart().IsEmpty());
  if (KorUnicodeString(bytes).ConvertToChar() == bytes) {
    _SEQUENCE_SEQUENCE_octet again;
    KorOrbUrlUtils::FromUrlToVaultId(url, again);
    Check(again == id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FuzzPath(KorUnicodeString(bytes));
  FuzzVaultId(bytes);
  return 0;
}
