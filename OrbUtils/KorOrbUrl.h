// KorOrbUrl: the name of every stream. A plain copyable value of five fields: protocol (interned key
// string; the null key string means the URL is unset), site, identifier, search part and a use-policy
// byte that callers carry along (it takes part in no comparison, hash or text form).
//
// Text form: protocol "://" site "/" identifier, then "?" and the search part when it is not empty.
// Nothing is escaped or unescaped: every character is taken and printed as it is.
//
// A URL is a value without locks: concurrent reads are safe, writes need the caller's exclusion.
#pragma once

#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkCollecManager.h"
#include "platform/KorArk/KorArkKeyString.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorOrbUnicodeStringHashtable;

class KOR_ORB_API KorOrbUrl {
 public:
  // The unset URL: null protocol, empty site, identifier and search part, use policy 0.
  KorOrbUrl();
  KorOrbUrl(const KorOrbUrl& other) = default;
  KorOrbUrl& operator=(const KorOrbUrl& other) = default;
  // Moves take the strings over (a moved-from URL may only be assigned or destroyed): arrays of URLs
  // grow without copying them.
  KorOrbUrl(KorOrbUrl&& other) noexcept = default;
  KorOrbUrl& operator=(KorOrbUrl&& other) noexcept = default;
  ~KorOrbUrl() = default;

  // The site is stored as the text of `site`; use policy 0.
  KorOrbUrl(const KorArkKeyString& protocol, const KorArkKeyString& site, const KorUnicodeString& identifier,
            const KorUnicodeString& searchPart);
  KorOrbUrl(const KorArkKeyString& protocol, const KorArkKeyString& site, const KorUnicodeString& identifier);
  KorOrbUrl(const KorArkKeyString& protocol, const KorArkKeyString& site, const KorUnicodeString& identifier,
            unsigned char usePolicy);
  // The same as the three-argument form, the site given as text and the identifier taken over: builds
  // many URLs under one site without interning the site or copying the identifier.
  KorOrbUrl(const KorArkKeyString& protocol, const KorUnicodeString& site, KorUnicodeString&& identifier);

  // Parses the text form  protocol "://" site "/" identifier [ "?" search ].
  // - Without "://" the URL stays unset with empty fields (no error; callers test IsSet). An empty
  //   protocol text ("://x/y") leaves the URL unset although the other fields are filled.
  // - Without a "/" after the site, site, identifier and search part stay empty.
  // - Only the first "?" of the identifier splits; a "?" inside the site does not.
  // - An "http" or "https" text whose site contains "pavo" becomes a "pavo" URL with an empty site and
  //   the whole input text as identifier (the search part is kept).
  // Never reads outside the text.
  explicit KorOrbUrl(const KorUnicodeString& text);

  // The protocol's text (empty when unset).
  const KorUnicodeString& GetProtocol() const { return protocol_.asCUS(); }
  const KorArkKeyString& GetProtocolKeyString() const { return protocol_; }
  const KorUnicodeString& GetSite() const { return site_; }
  // The site interned as a key string (interned anew at each call).
  const KorArkKeyString GetSiteKeyString() const;
  const KorUnicodeString& GetIdentifier() const { return identifier_; }
  const KorUnicodeString& GetSearchPart() const { return searchPart_; }
  unsigned char GetUsePolicy() const { return usePolicy_; }

  // Asks the processor to start loading the storage of the site, identifier and search part (the
  // protocol is an interned handle: a copy does not read its text), for a copy of this URL soon to come.
  // Reads the URL object itself: worth it once the object is in the caches (KorPrefetchObject).
  [[gnu::always_inline]] void PrefetchTexts() const noexcept {
    site_.PrefetchUnits();
    identifier_.PrefetchUnits();
    searchPart_.PrefetchUnits();
  }

  // 1 when the protocol is not empty.
  unsigned char IsSet() const { return protocol_.length() != 0 ? 1 : 0; }

  // Equal when identifiers, protocols, sites and search parts all match; the use policy is ignored.
  unsigned char operator==(const KorOrbUrl& other) const;
  unsigned char operator!=(const KorOrbUrl& other) const { return (*this == other) ? 0 : 1; }

  // A total order for sorting: identifiers (code-unit order), then sites, then protocols (both in the
  // key-string order KorArkKeyString::HashCompare). Search part and use policy take no part, so URLs
  // that differ only in their search parts compare as 0 although operator== calls them different.
  int Compare(const KorOrbUrl& other) const;

  // Wrapping 32-bit sum of the string hashes of search part, identifier and site and of the protocol
  // key string's hash. Equal URLs hash alike.
  unsigned int Hash() const;

  // On success `out` holds the text form and S_OK is returned. For an unset URL `out` holds "fail"
  // and S_FALSE is returned.
  HRESULT ConvertToString(KorUnicodeString& out) const;
  // The text ConvertToString produces, whatever its result ("fail" for an unset URL).
  KorUnicodeString ToUnicodeString() const;

  // Adds the search part's key=value pairs (separated by "&") to `table` as strings, without
  // unescaping. A key the table already holds keeps its value, so the first occurrence wins. A pair
  // without "=" gives its key an empty value; a value keeps any further "=". Always S_OK.
  HRESULT GetSearchPartAsHashtable(KorOrbUnicodeStringHashtable& table) const;

  // The separators of the text form, created once on first use (thread-safe).
  static const KorUnicodeString& ProtocolSeparator();  // "://"
  static const KorUnicodeString& SiteSeparator();      // "/"
  static const KorUnicodeString& SearchSeparator();    // "?"

 private:
  void Parse(const KorUnicodeString& text);

  KorArkKeyString protocol_;
  KorUnicodeString site_;
  KorUnicodeString identifier_;
  KorUnicodeString searchPart_;
  unsigned char usePolicy_ = 0;
};

// Collections hash URLs with KorOrbUrl::Hash and order them with KorOrbUrl::Compare.
template <>
inline unsigned int KorArkDefaultCollecManager<KorOrbUrl>::Hash(const KorOrbUrl& value) {
  return value.Hash();
}
template <>
inline int KorArkDefaultCollecManager<KorOrbUrl>::Compare(const KorOrbUrl& a, const KorOrbUrl& b) {
  return a.Compare(b);
}

// Arrays of URL arrays: whole arrays are compared and hashed element by element through the URL
// manager above (lexicographic order, a shorter prefix first).
template <>
inline unsigned int KorArkDefaultCollecManager<KorArkArray<KorOrbUrl>>::Hash(
    const KorArkArray<KorOrbUrl>& value) {
  return value.Hash();
}
template <>
inline int KorArkDefaultCollecManager<KorArkArray<KorOrbUrl>>::Compare(const KorArkArray<KorOrbUrl>& a,
                                                                       const KorArkArray<KorOrbUrl>& b) {
  return a.Compare(b);
}
