// KorIOrbMassiveSend2: the second version of the massive sender, taking arrays, the sources' digests and
// a progress observer.
#pragma once

#include "ProtectedInterfaces/KorIOrbMassiveSend.h"
#include "platform/sysbase0/KorOrbExport.h"

template <class T>
class KorArkArray;

extern KOR_ORB_API const IID IID_KorIOrbMassiveSend2;

class KOR_ORB_API KorIOrbMassiveSend2 : public KorIOrbMassiveSend {
 public:
  using KorIOrbMassiveSend::Send;
  // Sends the stream of sources[i], whose digest is digests[i], to targets[i] (arrays count from 0),
  // reporting progress to `observer` (borrowed for the call; the library destroys it afterwards). A digest
  // of 16 bytes 0x46 means "not known". The meaning of `flag` is the vault site's (the library passes 0).
  // Otherwise as the list form.
  virtual HRESULT Send(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorMD5>& digests,
                       const KorArkArray<KorOrbUrl>& targets, KorOrbObserver& observer, unsigned char flag,
                       const KorOrbMassiveCopyStatus* status,
                       KorIOrbMassiveSend::ErrorBehavior behaviour) = 0;

  static const IID& ClassId() { return IID_KorIOrbMassiveSend2; }
  static const char* ClassName() { return "KorIOrbMassiveSend2"; }

 protected:
  ~KorIOrbMassiveSend2() = default;
};
