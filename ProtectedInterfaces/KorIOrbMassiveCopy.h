// KorIOrbMassiveCopy: copies a whole list of streams in one call (a vault site's massive downloader).
#pragma once

#include "ProtectedInterfaces/KorIOrbMassiveUnknown.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorOrbExport.h"

extern KOR_ORB_API const IID IID_KorIOrbMassiveCopy;

class KOR_ORB_API KorIOrbMassiveCopy : public KorIOrbMassiveUnknown {
 public:
  // What a copier does when one item fails. The library always passes kContinueOnError.
  enum ErrorBehavior { kStopOnError = 0, kContinueOnError = 1 };

  // Copies the stream of sources[i] to targets[i] for every position i (lists count from 1; same length).
  // Synchronous: every item is done or failed when it returns. With kContinueOnError every item is tried
  // and the result is S_OK, or the code of a failed item; items already copied stay copied and a failed
  // item leaves its target as it was (never a partial stream). `status` may be null; the lists are
  // borrowed. The copier may use threads of its own inside the call; the caller calls it from one
  // thread.
  virtual HRESULT Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                       const KorOrbMassiveCopyStatus* status,
                       KorIOrbMassiveCopy::ErrorBehavior behaviour) = 0;

  static const IID& ClassId() { return IID_KorIOrbMassiveCopy; }
  static const char* ClassName() { return "KorIOrbMassiveCopy"; }

 protected:
  ~KorIOrbMassiveCopy() = default;
};
