// KorIOrbMassiveSend: sends a whole list of streams in one call (a vault site's massive uploader).
#pragma once

#include "ProtectedInterfaces/KorIOrbMassiveUnknown.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorOrbExport.h"

extern KOR_ORB_API const IID IID_KorIOrbMassiveSend;

class KOR_ORB_API KorIOrbMassiveSend : public KorIOrbMassiveUnknown {
 public:
  // What a sender does when one item fails. The library always passes kContinueOnError.
  enum ErrorBehavior { kStopOnError = 0, kContinueOnError = 1 };

  // Sends the stream of sources[i] to targets[i] for every position i (lists count from 1; same length),
  // with the promises of KorIOrbMassiveCopy::Copy: synchronous, every item tried, a failed item leaves its
  // target as it was, the result S_OK or a failed item's code.
  virtual HRESULT Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                       const KorOrbMassiveCopyStatus* status,
                       KorIOrbMassiveSend::ErrorBehavior behaviour) = 0;

  static const IID& ClassId() { return IID_KorIOrbMassiveSend; }
  static const char* ClassName() { return "KorIOrbMassiveSend"; }

 protected:
  ~KorIOrbMassiveSend() = default;
};
