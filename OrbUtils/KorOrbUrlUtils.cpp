// Path and vault-id conversions, comparison and hash of KorOrbUrlUtils. The merge is in
// KorOrbUrlUtils_Merge.cpp, the local file access in KorOrbUrlUtils_FileAccess.cpp.
#include "OrbUtils/KorOrbUrlUtils.h"

#include <optional>
#include <string>

#include "OrbUtils/KorOrbUrlExposedServices.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorLog.h"
#include "platform/sysbase0/KorRealPathCache.h"

namespace {

const char16_t kSlash = u'/';
const char16_t kBackslash = u'\\';

// What a recognised path form gives.
struct PathParts {
  // Taken without separators around it: "top", "C:" or "server". "ISTO:" keeps its colon, which
  // WindowsPath later relies on.
  KorUnicodeString site;
  KorUnicodeString identifier;
  bool pel = false;  // a server reference: the protocol is "pel" whatever the caller asked
};

// A substring search that answers position 0 means the text begins with the prefix; the comparison
// is case-sensitive, so callers lower the text first where case must not matter.
bool StartsWith(const KorUnicodeString& text, const KorUnicodeString& prefix) {
  return text.SearchSubString(prefix) == 0;
}

KorUnicodeString WithSlashes(KorUnicodeString text) {
  text.ReplaceAll(kBackslash, kSlash);
  return text;
}

// /site/identifier
std::optional<PathParts> SlashForm(const KorUnicodeString& p) {
  KorUnicodeString t = WithSlashes(p);
  t.ReplaceAll(KorUnicodeString("//"), KorUnicodeString("/"));
  // The search starts at 1 to skip the leading "/". For "/top/dir/a.txt" it gives 4, so the site
  // is the 3 characters "top" and the identifier is "dir/a.txt".
  const int end = t.SearchChar(kSlash, 1);
  if (end <= 1) return std::nullopt;  // no second "/", or an empty site
  return PathParts{t.SubString(1, end - 1), t.SubString(end + 1)};
}

// \\server\share\rest
std::optional<PathParts> UncForm(const KorUnicodeString& p) {
  const KorUnicodeString t = WithSlashes(p);
  // Starts after the two leading separators, which must not be reduced to one here as SlashForm
  // does. "//server/share/rest" gives 8: site "server" (6 characters from 2), identifier
  // "share/rest".
  const int end = t.SearchChar(kSlash, 2);
  if (end <= 2) return std::nullopt;  // no "/" after the server, or an empty server
  return PathParts{t.SubString(2, end - 2), t.SubString(end + 1)};
}

// C:\dir\a.txt; also the remains of a long UNC path once "UNC\" is dropped (server\share\rest).
std::optional<PathParts> SiteBeforeFirstSlash(const KorUnicodeString& t) {
  // Starting at 1 means a hit leaves at least one character for the site. "C:/dir/a.txt" gives 2,
  // so site "C:" and identifier "dir/a.txt"; "C:" alone has no slash and is refused.
  const int end = t.SearchChar(kSlash, 1);
  if (end < 0) return std::nullopt;
  return PathParts{t.SubString(0, end), t.SubString(end + 1)};
}

// ISTO:rest
PathParts IstoForm(const KorUnicodeString& p) {
  const int colon = p.SearchChar(u':', 1);
  return PathParts{p.SubString(0, colon) + KorUnicodeString(":"), p.SubString(colon + 1)};
}

// pel://server/rest, taken as written (no separator converted).
std::optional<PathParts> PelForm(const KorUnicodeString& p) {
  const int first = p.SearchChar(kSlash, 1);
  if (first < 0) return std::nullopt;
  const KorUnicodeString r = p.SubString(first + 1);  // "/server/rest"
  const int end = r.SearchChar(kSlash, 1);
  if (end < 0) return std::nullopt;
  return PathParts{r.SubString(1, end - 1), r.SubString(end + 1), true};
}

// The order of the tests decides the form. The empty test protects p[0], and the length tests
// protect p[1]. A text starting with "/" is a slash path even when it starts with "//", so
// "//server/share" gives site "server" through SlashForm. A single leading backslash matches no
// form.
std::optional<PathParts> RecogniseForm(const KorUnicodeString& p) {
  if (p.IsEmpty()) return std::nullopt;
  if (p[0] == kSlash) return SlashForm(p);
  if (p.GetLengthInChar() >= 2 && p[0] == kBackslash && p[1] == kBackslash) return UncForm(p);
  if (p.GetLengthInChar() >= 2 && p[1] == u':') return SiteBeforeFirstSlash(WithSlashes(p));
  if (StartsWith(p, KorUnicodeString("ISTO:"))) return IstoForm(p);
  if (StartsWith(p, KorUnicodeString("pel"))) return PelForm(p);
  if (StartsWith(p.ToLowerAscii(), KorUnicodeString("unc"))) {
    // Skips the four characters "UNC\", in either case, so "UNC\server\share\rest" is cut as
    // "server/share/rest".
    return SiteBeforeFirstSlash(WithSlashes(p).SubString(4));
  }
  return std::nullopt;
}

// The path, replaced by its real path when the platform resolves it (through `cache` when given).
KorUnicodeString Resolved(const KorUnicodeString& path, KorRealPathCache* cache) {
  if (cache != nullptr) {
    KorUnicodeString real;
    return SUCCEEDED(cache->GetRealPath(path, real)) ? real : path;
  }
  KorUnicodeString* real = nullptr;
  const HRESULT hr = KorGetRealPath(&path, &real);
  // The real path arrives as a heap string that this function must delete, so its text is copied
  // first. Deleting the null pointer left by a failed lookup is harmless.
  KorUnicodeString result = (SUCCEEDED(hr) && real != nullptr) ? *real : path;
  delete real;
  return result;
}

HRESULT UrlOfPath(const KorUnicodeString& path, const KorUnicodeString& protocol, KorOrbUrl& url,
                  KorRealPathCache* cache) {
  KorUnicodeString p = Resolved(path, cache);
  // Must come before the form is chosen: "\\?\C:\dir" would otherwise pass as a UNC path with the
  // site "?".
  p.ReplaceAll(KorUnicodeString("\\\\?\\"), KorUnicodeString());
  const std::optional<PathParts> parts = RecogniseForm(p);
  if (!parts) return E_FAIL;
  const KorArkKeyString protocolKey = parts->pel ? KorArkKeyString("pel") : KorArkKeyString(protocol);
  // The only write to `url`, reached once the form is known, which keeps it untouched on failure.
  url = KorOrbUrl(protocolKey, KorArkKeyString(parts->site), parts->identifier);
  return S_OK;
}

bool IsProtocol(const KorOrbUrl& url, const char* protocol) {
  return url.GetProtocol().Compare(KorUnicodeString(protocol)) == 2;
}

// Site "top", identifier "dir/a.txt" and search "v=1" give "/top/dir/a.txt?v=1".
KorUnicodeString SlashPath(const KorOrbUrl& url) {
  KorUnicodeString path;
  if (url.GetSite().SearchChar(kSlash) != 0) path += kSlash;
  path += url.GetSite();
  path += kSlash;
  path += url.GetIdentifier();
  if (!url.GetSearchPart().IsEmpty()) {
    path += u'?';
    path += url.GetSearchPart();
  }
  return path;
}

HRESULT WindowsPath(const KorOrbUrl& url, KorUnicodeString& out) {
  const KorUnicodeString& site = url.GetSite();
  KorUnicodeString id = url.GetIdentifier();
  id.ReplaceAll(kSlash, kBackslash);
  KorUnicodeString path = site;
  if (!StartsWith(site, KorUnicodeString("ISTO:"))) path += kBackslash;
  path += id;
  // A colon marks a drive or ISTO site, whose path is normalised. Without one the site is a
  // server: "server" and "share/rest" become "\\server\share\rest".
  if (site.SearchChar(u':') >= 0) {
    QenSysPath normaliser;
    HRESULT hr = normaliser.Set(path);
    if (SUCCEEDED(hr)) hr = normaliser.GetAsString(path);
    if (FAILED(hr)) return hr;
  } else {
    path = KorUnicodeString("\\\\") + path;
  }
  if (!url.GetSearchPart().IsEmpty()) {
    KorUnicodeString search = url.GetSearchPart();
    search.ReplaceAll(kSlash, kBackslash);
    // "%3f" is the percent-encoded "?", a character Windows does not allow in file names. It is
    // added after normalising, so QenSysPath does not see the search part.
    path += KorUnicodeString("%3f");
    path += search;
  }
  // Written last, so that a normaliser failure leaves the caller's text alone.
  out = path;
  return S_OK;
}

}  // namespace

const char* KorOrbUrlUtils::NonFileUrlMessage() {
  return "Trying to convert a non file URL to a path. \n If you are the caller of "
         "KorOrbUrlUtils::FromUrlToNativeFilePath you msut migrate your code. \nContact Hux if you need "
         "help.  \n";
}

HRESULT KorOrbUrlUtils::CreateUrlFromPath(const KorUnicodeString& path, const KorUnicodeString& protocol,
                                          KorOrbUrl& url) {
  return UrlOfPath(path, protocol, url, nullptr);
}

HRESULT KorOrbUrlUtils::CreateUrlFromPath(const KorUnicodeString& path, const KorUnicodeString& protocol,
                                          KorOrbUrl& url, KorRealPathCache& cache) {
  return UrlOfPath(path, protocol, url, &cache);
}

HRESULT KorOrbUrlUtils::FromNativeFilePathToUrl(const KorUnicodeString& path, KorOrbUrl& url) {
  return CreateUrlFromPath(path, KorUnicodeString("file"), url);
}

KorOrbUrl KorOrbUrlUtils::ChildUrl(const KorOrbUrl& folder, std::string_view name) {
  const std::u16string& parent = folder.GetIdentifier().Units();
  const std::u16string leaf = KorUtf8ToUtf16(name);
  std::u16string units;
  units.reserve(parent.size() + 1 + leaf.size());
  units = parent;
  // Identifiers "dir" and "dir/" both give "dir/a.txt" for the name "a.txt"; an empty one gives
  // "a.txt", without a leading slash.
  if (!units.empty() && units.back() != u'/') units += u'/';
  units += leaf;
  return KorOrbUrl(folder.GetProtocolKeyString(), folder.GetSite(), KorUnicodeString(std::move(units)));
}

HRESULT KorOrbUrlUtils::FromUrlToNativeFilePath(const KorOrbUrl& url, KorUnicodeString& path,
                                                unsigned short os) {
  // Handled before the physical lookup, and without regard to `os`: RetrieveFileAccess chooses the
  // path form itself.
  if (IsProtocol(url, "AW")) {
    KorSysLogAbend(NonFileUrlMessage());
    return RetrieveFileAccess(url, path);
  }
  // A copy, because GetPhysicalUrlPath takes a non-const reference. For protocols other than "PW"
  // it answers S_FALSE, which is not a failure, and `physical` is then a copy of this URL.
  KorOrbUrl logical = url;
  KorOrbUrl physical;
  const HRESULT found = KorOrbUrlExposedServices().GetPhysicalUrlPath(logical, physical);
  // A "PW" URL whose file cannot be found leaves `physical` unset: a path built from it would name no
  // file and still be answered as a success, so the lookup's failure is answered instead.
  if (FAILED(found)) return found;
  switch (os) {
    case 0:
      path = SlashPath(physical);
      return S_OK;
    case 1:
      return WindowsPath(physical, path);
    default:
      return S_OK;
  }
}

HRESULT KorOrbUrlUtils::FromUrlToVaultId(const KorOrbUrl& url, _SEQUENCE_SEQUENCE_octet& id) {
  KorUnicodeString text("vault://");
  text += url.GetSite();
  text += kSlash;
  text += url.GetIdentifier();
  const std::string bytes = text.ConvertToChar();
  id.assign(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
  return S_OK;
}

HRESULT KorOrbUrlUtils::FromVaultIdToUrl(const _SEQUENCE_SEQUENCE_octet& id, KorOrbUrl& url) {
  const KorUnicodeString text(id.AsText());
  const KorUnicodeString prefix("vault://");
  if (!StartsWith(text, prefix)) return E_FAIL;
  const int siteStart = prefix.GetLengthInChar();
  const int end = text.SearchChar(kSlash, siteStart);
  if (end <= siteStart) return E_FAIL;  // no "/" after the site, or an empty site
  const KorUnicodeString site = text.SubString(siteStart, end - siteStart);
  url = KorOrbUrl(KorArkKeyString("vault"), KorArkKeyString(site), text.SubString(end + 1));
  return S_OK;
}

// Later parts are compared only while the earlier ones are equal, so "file" sorts before "pel"
// whatever the sites are.
int KorOrbUrlUtils::CompareURL(const KorOrbUrl& a, const KorOrbUrl& b) {
  if (int c = a.GetProtocol().SortCompare(b.GetProtocol()); c != 0) return c;
  if (int c = a.GetSite().SortCompare(b.GetSite()); c != 0) return c;
  if (int c = a.GetIdentifier().SortCompare(b.GetIdentifier()); c != 0) return c;
  return a.GetSearchPart().SortCompare(b.GetSearchPart());
}

// A plain sum ignores which part a text came from, so swapping site and identifier gives the same
// hash; CompareURL must settle such collisions. KorOrbUrlKey hashes differently, so the two values
// are not interchangeable.
unsigned int KorOrbUrlUtils::ComputeHashKey(const KorOrbUrl& url) {
  return url.GetSearchPart().ComputeHashKey() + url.GetIdentifier().ComputeHashKey() +
         url.GetSite().ComputeHashKey() + url.GetProtocol().ComputeHashKey();
}

// The answer is inverted against CompareURL: 1 means equal. Two null pointers do not count as
// equal. The casts are unchecked, so the table's records must be KorOrbUrl objects.
int KorOrbUrlUtils::SimpleHTCompareUrl(void* a, void* b) {
  if (a == nullptr || b == nullptr) return 0;
  return CompareURL(*static_cast<const KorOrbUrl*>(a), *static_cast<const KorOrbUrl*>(b)) == 0 ? 1 : 0;
}

unsigned int KorOrbUrlUtils::SimpleHTComputeHashKey(void* url) {
  return url == nullptr ? 0 : ComputeHashKey(*static_cast<const KorOrbUrl*>(url));
}
