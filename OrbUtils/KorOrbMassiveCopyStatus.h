// KorOrbMassiveCopyStatus: the status record passed to massive transfers. It carries no data; vault
// sites may derive richer statuses from it.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbMassiveCopyStatus {
 public:
  KorOrbMassiveCopyStatus() = default;
  KorOrbMassiveCopyStatus(const KorOrbMassiveCopyStatus&) = default;
  KorOrbMassiveCopyStatus& operator=(const KorOrbMassiveCopyStatus&) = default;
  virtual ~KorOrbMassiveCopyStatus();
};
