// KorIOrbVaultAccess: reading and writing the streams of a vault site, and measuring them.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbVaultAccess;

class KOR_ORB_API KorIOrbVaultAccess : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success `connection` holds the URL and a byte stream for reading or writing the URL's stream.
  virtual HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                 KorOrbTransaction* transaction) = 0;
  // `copier` receives a new massive copier with a reference for the caller, or null.
  virtual HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const = 0;
  // `copier` receives a new asynchronous copier with a reference for the caller, or null; `identifier`
  // names it. Not called by the library.
  virtual HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const = 0;
  // Adds one size record per URL of `urls` to `sizes`.
  virtual HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const = 0;
  // On success `digest` holds the MD5 digest of the URL's stream.
  virtual HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const = 0;
  // S_OK when the URL's stream is intact.
  virtual HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const = 0;
};

// Tie of KorIOrbVaultAccess: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbVaultAccess : public KorTie<KorIOrbVaultAccess, Impl> {
 public:
  using KorTie<KorIOrbVaultAccess, Impl>::KorTie;
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction) override {
    return this->Implementation()->OpenConnection(url, connection, transaction);
  }
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const override {
    return static_cast<const Impl*>(this->Implementation())->CreateCopy(copier, transaction);
  }
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const override {
    return static_cast<const Impl*>(this->Implementation())->CreateCopyAsync(copier, identifier);
  }
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const override {
    return static_cast<const Impl*>(this->Implementation())->GetSizeOfStreams(urls, sizes);
  }
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const override {
    return static_cast<const Impl*>(this->Implementation())->GetStreamMD5(url, digest);
  }
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const override {
    return static_cast<const Impl*>(this->Implementation())->CheckStreamIntegrity(url);
  }
};
