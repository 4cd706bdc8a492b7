/*
 * Keeps cancellation as one flag and one map of callbacks behind one mutex. Register adds to the
 * map only while the flag is clear, and Cancel sets the flag and empties the map in one locked
 * step, so a callback is neither missed nor run twice. Callbacks run with the mutex free, so they
 * may call Register or Unregister themselves.
 */
#include "platform/KorAsyncLibrary/KorAsyncCancellation.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace kor_async_detail {
struct CancellationState {
  std::mutex mutex;
  std::atomic<bool> cancelled{false};
  // Ids start at 1 because 0 stands for no registration.
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;  // ordered by id: registration order
};
}  // namespace kor_async_detail

bool KorAsyncCancellationToken::IsCancellationRequested() const {
  return state_ && state_->cancelled.load(std::memory_order_acquire);
}

std::uint64_t KorAsyncCancellationToken::Register(std::function<void()> callback) const {
  if (!state_ || !callback) return 0;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->cancelled.load(std::memory_order_relaxed)) {
      std::uint64_t id = state_->nextId++;
      state_->callbacks.emplace(id, std::move(callback));
      return id;
    }
  }
  callback();
  return 0;
}

bool KorAsyncCancellationToken::Unregister(std::uint64_t id) const {
  if (!state_ || id == 0) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->callbacks.erase(id) == 1;
}

KorAsyncCancellationSource::KorAsyncCancellationSource()
    : state_(std::make_shared<kor_async_detail::CancellationState>()) {}

bool KorAsyncCancellationSource::IsCancellationRequested() const {
  return state_->cancelled.load(std::memory_order_acquire);
}

bool KorAsyncCancellationSource::Cancel() {
  std::map<std::uint64_t, std::function<void()>> callbacks;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->cancelled.load(std::memory_order_relaxed)) return false;
    state_->cancelled.store(true, std::memory_order_release);
    // From here Unregister answers false even for callbacks still waiting their turn below.
    callbacks.swap(state_->callbacks);
  }
  for (auto& [id, callback] : callbacks) callback();
  return true;
}
