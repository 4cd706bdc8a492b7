// UrlsTransferPackage: the items of a transfer handed to one vault site: entry j of `sources` goes to
// entry j of `targets`. A plain value.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API UrlsTransferPackage {
  KorArkArray<KorOrbUrl> sources;
  KorArkArray<KorOrbUrl> targets;
};
