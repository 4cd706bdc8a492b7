// KorIOrbVaultAccess: reading and writing the streams of a vault site, and measuring them. The seam's
// common rules (ownership, out-values on failure, threads) are in KorIOrbSoftComponent.h.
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
  // On success `connection` holds (InitWith) the URL and a byte stream, not yet open, over the URL's
  // stream; the connection keeps one reference on it and whoever takes it opens, uses, closes and releases
  // it. Opening the connection need not touch the stream: a missing stream may show only at the stream's
  // Open (read) or Close (write). On failure the connection is left empty. Serialised by the library
  // (see KorIOrbSoftComponent.h): keep it short, never call back into OpenConnection.
  virtual HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                 KorOrbTransaction* transaction) = 0;
  // On success `copier` receives a new massive copier (one reference for the caller) or stays null when
  // the site moves lists no faster than one by one; the library then copies item by item. On failure
  // `copier` is null. The copier is driven by one thread and may work on threads of its own inside Copy.
  virtual HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const = 0;
  // `copier` receives a new asynchronous copier with a reference for the caller, or null; `identifier`
  // names it. Not called by the library.
  virtual HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const = 0;
  // Appends to `sizes` one record per URL of `urls`, in list order, and answers S_OK; a failure answers a
  // failure code (the records already added are discarded by the library, which passes a fresh table and
  // counts the records). `urls` stays the caller's.
  virtual HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const = 0;
  // On success `digest` holds the MD5 digest of the URL's whole stream. On failure (missing stream: the
  // not-found code; no digest to be had: E_NOTIMPL) `digest` is unchanged.
  virtual HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const = 0;
  // S_OK when the URL's stream exists and is intact; a failure code (not found, damaged, unreachable)
  // otherwise.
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
