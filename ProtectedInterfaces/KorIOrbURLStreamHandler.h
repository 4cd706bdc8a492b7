// KorIOrbURLStreamHandler: a component that handles the streams of one type, created by the type name.
// The library caches handlers and hands them out; it never calls the operation itself.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbURLStreamHandler;

class KOR_ORB_API KorIOrbURLStreamHandler : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success `stream` holds a byte stream over `url`, not yet open, with a reference for the caller;
  // on failure it is null.
  virtual HRESULT OpenStream(const KorOrbUrl& url, KorILockBytes2*& stream) = 0;
};

// Tie of KorIOrbURLStreamHandler: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbURLStreamHandler : public KorTie<KorIOrbURLStreamHandler, Impl> {
 public:
  using KorTie<KorIOrbURLStreamHandler, Impl>::KorTie;
  HRESULT OpenStream(const KorOrbUrl& url, KorILockBytes2*& stream) override {
    return this->Implementation()->OpenStream(url, stream);
  }
};
