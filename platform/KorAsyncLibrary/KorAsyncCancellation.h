// Cancellation: a KorAsyncCancellationSource requests cancellation once; its KorAsyncCancellationTokens
// let the work that was handed them test for it and register callbacks that run once when it happens.
// Sources and tokens are cheap handles on one shared state; all operations are thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sysbase0/KorOrbExport.h"

namespace kor_async_detail {
struct CancellationState;
}

class KOR_ORB_API KorAsyncCancellationToken {
 public:
  // A token that is never cancelled.
  KorAsyncCancellationToken() = default;

  // True once the source has been cancelled.
  bool IsCancellationRequested() const;
  // False for a default-constructed token, which no source can cancel.
  bool CanBeCancelled() const { return state_ != nullptr; }

  // Registers `callback` to run once, on the thread that cancels, when the source is cancelled.
  // Answers an id for Unregister. When already cancelled, runs `callback` now on this thread and answers 0;
  // a token that can never be cancelled drops the callback and answers 0.
  std::uint64_t Register(std::function<void()> callback) const;
  // Removes the registration `id`. Answers true when it was removed before running; false when it has
  // run, is running, or is unknown. Does not wait for a callback that is running.
  bool Unregister(std::uint64_t id) const;

 private:
  friend class KorAsyncCancellationSource;
  explicit KorAsyncCancellationToken(std::shared_ptr<kor_async_detail::CancellationState> state)
      : state_(std::move(state)) {}
  std::shared_ptr<kor_async_detail::CancellationState> state_;
};

class KOR_ORB_API KorAsyncCancellationSource {
 public:
  KorAsyncCancellationSource();

  KorAsyncCancellationToken GetToken() const { return KorAsyncCancellationToken(state_); }
  bool IsCancellationRequested() const;
  // Requests cancellation. The first call runs the registered callbacks on this thread, in registration
  // order, and answers true; later calls do nothing and answer false.
  bool Cancel();

 private:
  std::shared_ptr<kor_async_detail::CancellationState> state_;
};
