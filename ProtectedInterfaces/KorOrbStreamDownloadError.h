// KorOrbStreamDownloadError: one failed stream of an asynchronous download: the stream's URL and the
// vault site's text for the failure. A plain value.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorOrbStreamDownloadError {
  KorOrbUrl url;
  KorUnicodeString errorMessage;
};
