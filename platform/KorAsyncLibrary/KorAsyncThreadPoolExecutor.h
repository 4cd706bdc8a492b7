// KorAsyncThreadPoolExecutor: an executor with a fixed number of worker threads fed from one FIFO queue.
//
// The pool lives as long as someone holds a reference. When the last reference goes, the destructor stops
// taking new work, lets the workers finish every task already queued (no task is lost), and joins them.
// If the last reference is released by a task running on one of the pool's own workers, that worker is
// detached instead of joined and ends by itself once the queue is empty.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorAsyncThreadPoolExecutor final : public KorIAsyncExecutor {
 public:
  // A pool of `threadCount` workers, holding one reference for the caller.
  // REQUIRES: threadCount > 0.
  static KorArkSR<KorAsyncThreadPoolExecutor> Create(std::size_t threadCount);

  unsigned long AddRef() override;
  unsigned long Release() override;
  // Queues `task` for the next free worker. Once the pool has stopped, runs it on the calling thread.
  void Post(KorAsyncTask task) override;

  std::size_t ThreadCount() const { return workers_.size(); }
  // True when the calling thread is one of this pool's workers.
  bool IsWorkerThread() const;

  struct Queue;

 private:
  explicit KorAsyncThreadPoolExecutor(std::size_t threadCount);
  ~KorAsyncThreadPoolExecutor() override;

  std::atomic<unsigned long> refs_{1};
  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> workers_;
};
