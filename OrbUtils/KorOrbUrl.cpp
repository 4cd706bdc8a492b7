#include "OrbUtils/KorOrbUrl.h"

#include <string>
#include <utility>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "platform/KorSysTS/KorToken.h"

namespace {

// Position of the first "://" in p[0..n), or -1.
int FindProtocolEnd(const char16_t* p, int n) {
  for (int i = 0; i + 2 < n; ++i) {
    if (p[i] == u':' && p[i + 1] == u'/' && p[i + 2] == u'/') return i;
  }
  return -1;
}

// Position of the first `c` in p[from..n), or -1.
int FindUnit(const char16_t* p, int from, int n, char16_t c) {
  for (int i = from; i < n; ++i) {
    if (p[i] == c) return i;
  }
  return -1;
}

bool IsHttpProtocol(const KorArkKeyString& protocol) {
  static const KorArkKeyString http("http");
  static const KorArkKeyString https("https");
  return protocol == http || protocol == https;
}

}  // namespace

const KorUnicodeString& KorOrbUrl::ProtocolSeparator() {
  static const KorUnicodeString* separator = new KorUnicodeString("://");
  return *separator;
}

const KorUnicodeString& KorOrbUrl::SiteSeparator() {
  static const KorUnicodeString* separator = new KorUnicodeString("/");
  return *separator;
}

const KorUnicodeString& KorOrbUrl::SearchSeparator() {
  static const KorUnicodeString* separator = new KorUnicodeString("?");
  return *separator;
}

KorOrbUrl::KorOrbUrl() : protocol_(KorArkKeyString::null()) {}

KorOrbUrl::KorOrbUrl(const KorArkKeyString& protocol, const KorArkKeyString& site,
                     const KorUnicodeString& identifier, const KorUnicodeString& searchPart)
    : protocol_(protocol), site_(site.asCUS()), identifier_(identifier), searchPart_(searchPart) {}

KorOrbUrl::KorOrbUrl(const KorArkKeyString& protocol, const KorArkKeyString& site,
                     const KorUnicodeString& identifier)
    : protocol_(protocol), site_(site.asCUS()), identifier_(identifier) {}

KorOrbUrl::KorOrbUrl(const KorArkKeyString& protocol, const KorArkKeyString& site,
                     const KorUnicodeString& identifier, unsigned char usePolicy)
    : protocol_(protocol), site_(site.asCUS()), identifier_(identifier), usePolicy_(usePolicy) {}

KorOrbUrl::KorOrbUrl(const KorArkKeyString& protocol, const KorUnicodeString& site,
                     KorUnicodeString&& identifier)
    : protocol_(protocol), site_(site), identifier_(std::move(identifier)) {}

KorOrbUrl::KorOrbUrl(const KorUnicodeString& text) : protocol_(KorArkKeyString::null()) {
  Parse(text);
}

// Every position below stays inside p[0..n): the text's terminating zero is never needed.
void KorOrbUrl::Parse(const KorUnicodeString& text) {
  const char16_t* p = text.ConvertToWChar();
  const int n = text.GetLengthInChar();

  const int protocolEnd = FindProtocolEnd(p, n);
  if (protocolEnd < 0) return;
  protocol_ = KorArkKeyString::put(KorUnicodeString(p, protocolEnd));

  const int siteStart = protocolEnd + 3;
  const int siteEnd = FindUnit(p, siteStart, n, u'/');
  if (siteEnd < 0) return;
  site_ = KorUnicodeString(p + siteStart, siteEnd - siteStart);

  const int identifierStart = siteEnd + 1;
  const int question = FindUnit(p, identifierStart, n, u'?');
  if (question < 0) {
    identifier_ = KorUnicodeString(p + identifierStart, n - identifierStart);
  } else {
    identifier_ = KorUnicodeString(p + identifierStart, question - identifierStart);
    searchPart_ = KorUnicodeString(p + question + 1, n - question - 1);
  }

  // Remote-fetch addresses are handed to the "pavo" vault site whole.
  if (IsHttpProtocol(protocol_) && site_.SearchSubString(KorUnicodeString(u"pavo"), 0) >= 0) {
    static const KorArkKeyString pavoProtocol("pavo");
    protocol_ = pavoProtocol;
    site_.Clear();
    identifier_ = text;
  }
}

const KorArkKeyString KorOrbUrl::GetSiteKeyString() const {
  return KorArkKeyString::put(site_);
}

unsigned char KorOrbUrl::operator==(const KorOrbUrl& other) const {
  if (identifier_.Compare(other.identifier_) == 0) return 0;
  if (!(protocol_ == other.protocol_)) return 0;
  if (!(site_ == other.site_)) return 0;
  if (searchPart_.Compare(other.searchPart_) == 0) return 0;
  return 1;
}

namespace {

// The order KorArkKeyString::HashCompare gives the interned forms of `a` and `b` (string hash first,
// then code units), computed without interning: comparing URLs must not grow the key-string table.
int SiteOrder(const KorUnicodeString& a, const KorUnicodeString& b) {
  if (a == b) return 0;
  const unsigned int ha = a.ComputeHashKey();
  const unsigned int hb = b.ComputeHashKey();
  if (ha != hb) return ha < hb ? -1 : 1;
  return a.SortCompare(b) < 0 ? -1 : 1;
}

}  // namespace

int KorOrbUrl::Compare(const KorOrbUrl& other) const {
  int c = identifier_.SortCompare(other.identifier_);
  if (c != 0) return c;
  c = SiteOrder(site_, other.site_);
  if (c != 0) return c;
  return KorArkKeyString::HashCompare(protocol_, other.protocol_);
}

unsigned int KorOrbUrl::Hash() const {
  unsigned int h = searchPart_.ComputeHashKey();
  h += identifier_.ComputeHashKey();
  h += site_.ComputeHashKey();
  h += protocol_.GetHashKey();
  return h;
}

HRESULT KorOrbUrl::ConvertToString(KorUnicodeString& out) const {
  if (protocol_.length() == 0) {
    out = KorUnicodeString("fail");
    return S_FALSE;
  }
  const std::u16string& protocol = protocol_.asCUS().Units();
  std::u16string text;
  text.reserve(protocol.size() + site_.Units().size() + identifier_.Units().size() +
               searchPart_.Units().size() + 5);
  text += protocol;
  text += ProtocolSeparator().Units();
  text += site_.Units();
  text += SiteSeparator().Units();
  text += identifier_.Units();
  if (!searchPart_.IsEmpty()) {
    text += SearchSeparator().Units();
    text += searchPart_.Units();
  }
  out = KorUnicodeString(std::move(text));
  return S_OK;
}

KorUnicodeString KorOrbUrl::ToUnicodeString() const {
  KorUnicodeString text;
  ConvertToString(text);
  return text;
}

HRESULT KorOrbUrl::GetSearchPartAsHashtable(KorOrbUnicodeStringHashtable& table) const {
  if (searchPart_.IsEmpty()) return S_OK;
  const KorUnicodeString pairSeparator(u"&");
  KorToken pairs(searchPart_);
  for (;;) {
    KorUnicodeString pair = pairs.GetNextToken(pairSeparator);
    if (pair.IsEmpty()) break;
    // The key runs up to the pair's first "=" (possibly empty: "=v" has the key ""), the value is the
    // rest of the pair. Splitting here, rather than with a tokenizer that skips leading separators,
    // keeps "=v" from becoming the key "v" and hiding a later "v=...".
    const int eq = pair.SearchChar(u'=');
    KorUnicodeString key = eq < 0 ? pair : pair.SubString(0, eq);
    KorUnicodeString value = eq < 0 ? KorUnicodeString() : pair.SubString(eq + 1);
    table.PutString(key, value);  // a key already present keeps its first value
  }
  return S_OK;
}
