// KorOrbAsyncObject: the caller's context of an asynchronous download, handed unchanged to each vault
// site. The library never reads or writes it; callers and vault sites derive their own context from it.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorOrbAsyncObject {
  virtual ~KorOrbAsyncObject() = default;
};
