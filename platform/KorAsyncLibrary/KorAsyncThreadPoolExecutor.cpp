#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/sysbase0/KorFatal.h"

// The work queue, shared by the pool object and its workers so that a detached worker never touches a
// destroyed pool.
struct KorAsyncThreadPoolExecutor::Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<KorAsyncTask> tasks;
  bool stopping = false;
  int runningWorkers = 0;

  // Runs tasks until the queue is empty and the pool is stopping.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [this] { return stopping || !tasks.empty(); });
      if (tasks.empty()) break;
      KorAsyncTask task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // drop captured references outside the lock
      lock.lock();
    }
    --runningWorkers;
  }
};

KorArkSR<KorAsyncThreadPoolExecutor> KorAsyncThreadPoolExecutor::Create(std::size_t threadCount) {
  KOR_ASSERT(threadCount > 0, "threadCount > 0");
  return KorArkSR<KorAsyncThreadPoolExecutor>::Adopt(new KorAsyncThreadPoolExecutor(threadCount));
}

KorAsyncThreadPoolExecutor::KorAsyncThreadPoolExecutor(std::size_t threadCount)
    : queue_(std::make_shared<Queue>()) {
  queue_->runningWorkers = static_cast<int>(threadCount);
  workers_.reserve(threadCount);
  for (std::size_t i = 0; i < threadCount; ++i) {
    workers_.emplace_back([queue = queue_] { queue->Work(); });
  }
}

KorAsyncThreadPoolExecutor::~KorAsyncThreadPoolExecutor() {
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->ready.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
}

unsigned long KorAsyncThreadPoolExecutor::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long KorAsyncThreadPoolExecutor::Release() {
  unsigned long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

void KorAsyncThreadPoolExecutor::Post(KorAsyncTask task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    // While stopping, workers still drain the queue; only when none is left does the caller run it.
    if (queue_->runningWorkers > 0) {
      queue_->tasks.push_back(std::move(task));
      task = nullptr;
    }
  }
  if (task) {
    task();
  } else {
    queue_->ready.notify_one();
  }
}

bool KorAsyncThreadPoolExecutor::IsWorkerThread() const {
  std::thread::id self = std::this_thread::get_id();
  for (const std::thread& worker : workers_) {
    if (worker.get_id() == self) return true;
  }
  return false;
}
