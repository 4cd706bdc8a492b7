// KorIAsyncExecutor: where a continuation or task runs. Reference counted, so that options, futures and
// callers hold it with KorArkSR<KorIAsyncExecutor>. KorAsyncInlineExecutor runs each task at once on the
// posting thread; platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h runs them on worker threads.
#pragma once

#include <functional>

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorOrbExport.h"

// A unit of work. It must not throw.
using KorAsyncTask = std::function<void()>;

class KOR_ORB_API KorIAsyncExecutor {
 public:
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

  // Runs `task` exactly once: on a thread of the executor, or on the calling thread when the executor can
  // no longer take work. A posted task is never dropped.
  virtual void Post(KorAsyncTask task) = 0;

 protected:
  virtual ~KorIAsyncExecutor() = default;
};

// The process-wide executor that runs every task on the posting thread, before Post returns.
class KOR_ORB_API KorAsyncInlineExecutor final : public KorIAsyncExecutor {
 public:
  // The single instance; it lives until the process ends (reference counting does not delete it).
  static KorArkSR<KorIAsyncExecutor> Get();

  unsigned long AddRef() override { return 1; }
  unsigned long Release() override { return 1; }
  void Post(KorAsyncTask task) override;

 private:
  KorAsyncInlineExecutor() = default;
  ~KorAsyncInlineExecutor() override = default;
};
