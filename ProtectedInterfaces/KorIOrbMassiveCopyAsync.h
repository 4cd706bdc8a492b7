// KorIOrbMassiveCopyAsync: a vault site's asynchronous copier. A platform sharable object (reference
// counted through KorArkSharable); it has no interface identifier of its own. Both operations return at
// once and run the download on the site's threads or on the executor given; the copier keeps what it
// needs (it is released by the caller right after the call). Completion may be reported on any thread.
#pragma once

#include <optional>

#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorOrbAsyncObject.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorArkSharable.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/KorAsyncLibrary/KorAsyncFuture.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorUuid.h"

class KOR_ORB_API KorIOrbMassiveCopyAsync : public KorArkSharable {
 public:
  // Starts downloading the stream of sources[i] to targets[i] for every i and answers at once; the
  // outcome reaches the caller through `context`, which the copier interprets. REQUIRES: arrays of equal
  // size.
  virtual HRESULT DownloadUrlsAsync(const KorArkArray<KorOrbUrl>& sources,
                                    const KorArkArray<KorOrbUrl>& targets, KorOrbAsyncObject& context) = 0;
  // Starts the same download and answers a future that resolves with the streams that failed (empty when
  // all succeeded), or fails with a result code. The correlation id, the flag, the executor and the task
  // name are the caller's, for the copier. REQUIRES: arrays of equal size.
  virtual KorAsyncFuture<KorArkArray<KorOrbStreamDownloadError>, long> DownloadUrlsAsyncV2(
      const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
      const KorUuid& correlationId, bool flag, KorArkSR<KorIAsyncExecutor> executor,
      std::optional<KorUnicodeString> taskName) = 0;
};
