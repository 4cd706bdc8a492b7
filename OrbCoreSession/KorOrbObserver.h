// KorOrbObserver: the progress observer that a massive send reports to. Every notification answers
// E_NOTIMPL until a derived class overrides it. Observers are handed around through
// KorOrbObserverServices, which owns and destroys them (through the virtual destructor).
#pragma once

#include "OrbUtils/KorOrbWatcher.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorListPtrKorOrbUrl;

class KOR_ORB_API KorOrbObserver : public KorOrbWatcher {
 public:
  KorOrbObserver() = default;
  KorOrbObserver(const KorOrbObserver&) = default;
  KorOrbObserver& operator=(const KorOrbObserver&) = default;
  ~KorOrbObserver() override;

  // The transfer of `urls` begins.
  virtual HRESULT StartTransfert(KorListPtrKorOrbUrl& urls);
  // `urls` are done.
  virtual HRESULT UpdateTransfert(KorListPtrKorOrbUrl& urls);
  // `done` of `total` items are done.
  virtual HRESULT UpdateTransfert(unsigned int done, unsigned int total);
  // The transfer ended with `status` (the sender's meaning).
  virtual HRESULT EndTransfert(unsigned char status);
  // `urls` are about to be sent.
  virtual HRESULT SetURLsToBeSent(const KorListPtrKorOrbUrl& urls);
};
