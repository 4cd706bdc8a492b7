// KorIOrbArchiveFileAccess: sizes of archive-file ("AW") streams.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbArchiveFileAccess;

class KOR_ORB_API KorIOrbArchiveFileAccess : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success appends the size record of the "AW" stream `url` to `sizes` (one record); on failure
  // `sizes` is unchanged. May run concurrently.
  virtual HRESULT GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes) = 0;
};

// Tie of KorIOrbArchiveFileAccess: forwards each operation to the implementation's operation of the same
// name.
template <class Impl>
class KorTieKorIOrbArchiveFileAccess : public KorTie<KorIOrbArchiveFileAccess, Impl> {
 public:
  using KorTie<KorIOrbArchiveFileAccess, Impl>::KorTie;
  HRESULT GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes) override {
    return this->Implementation()->GetSizeOfAWStream(url, sizes);
  }
};
