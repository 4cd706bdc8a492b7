// KorIOrbMassiveCopy2: the second version of the massive copier, taking URL arrays.
#pragma once

#include "ProtectedInterfaces/KorIOrbMassiveCopy.h"
#include "platform/sysbase0/KorOrbExport.h"

template <class T>
class KorArkArray;

extern KOR_ORB_API const IID IID_KorIOrbMassiveCopy2;

class KOR_ORB_API KorIOrbMassiveCopy2 : public KorIOrbMassiveCopy {
 public:
  using KorIOrbMassiveCopy::Copy;
  // Copies the stream of sources[i] to targets[i] for every position i (arrays count from 0), with the
  // same promises as the list form. `behaviour` has the values of KorIOrbMassiveCopy::ErrorBehavior (the
  // download's caller flag reaches it unchanged).
  virtual HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                       const KorOrbMassiveCopyStatus* status, unsigned char behaviour) = 0;

  static const IID& ClassId() { return IID_KorIOrbMassiveCopy2; }
  static const char* ClassName() { return "KorIOrbMassiveCopy2"; }

 protected:
  ~KorIOrbMassiveCopy2() = default;
};
