// KorOrbUrlKey: the key of the URL hash maps, a URL with its hash computed once at construction.
//
// The hash is (hash of the search part shifted left by 8 bits) + hash of the identifier, in wrapping 32-bit
// arithmetic; the protocol and the site do not enter it, so URLs that differ only there share a bucket and
// are told apart by equality. Two keys are equal when their hashes are equal and then their identifiers,
// protocols (interned, so one handle comparison), sites and search parts are exactly equal; the use policy
// takes no part.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbUrlKey {
 public:
  // An unset URL with hash 0.
  KorOrbUrlKey() = default;
  KorOrbUrlKey(const KorOrbUrl& url)  // NOLINT: a URL stands for its key
      : url_(url),
        hash_((url.GetSearchPart().ComputeHashKey() << 8) + url.GetIdentifier().ComputeHashKey()) {}
  KorOrbUrlKey(const KorOrbUrlKey&) = default;
  KorOrbUrlKey& operator=(const KorOrbUrlKey&) = default;
  KorOrbUrlKey(KorOrbUrlKey&&) noexcept = default;
  KorOrbUrlKey& operator=(KorOrbUrlKey&&) noexcept = default;

  bool operator==(const KorOrbUrlKey& other) const {
    return hash_ == other.hash_ && url_.GetIdentifier() == other.url_.GetIdentifier() &&
           url_.GetProtocolKeyString() == other.url_.GetProtocolKeyString() &&
           url_.GetSite() == other.url_.GetSite() && url_.GetSearchPart() == other.url_.GetSearchPart();
  }
  bool operator!=(const KorOrbUrlKey& other) const { return !(*this == other); }

  unsigned int HashFunc() const { return hash_; }
  const KorOrbUrl& GetOrbUrl() const { return url_; }

 private:
  KorOrbUrl url_;
  unsigned int hash_ = 0;
};
