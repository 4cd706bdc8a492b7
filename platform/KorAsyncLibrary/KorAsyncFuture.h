// KorAsyncFuture<T, E> and KorAsyncPromise<T, E>: a value T or an error E that becomes known later.
//
// A promise resolves its future exactly once, with a value or an error; later attempts are refused. The
// future is a handle on the shared state: copies see the same outcome. Continuations attached with
// OnSuccess / OnError run once the future is resolved, on the executor their options name (inline by
// default: on the thread that resolves, or on the attaching thread when already resolved) and give a new
// future of what they answer: a plain value, a KorAsyncResult, or another future (flattened: the new future
// resolves when that one does). Everything is thread-safe: promises may be resolved from any thread while
// other threads attach continuations; each continuation runs exactly once.
//
// When the last copy of a promise goes away unresolved, its future fails with KorAsyncErrors<E>::Abandoned(),
// so that nobody waits forever on work that was dropped. T and E must be copyable; continuations must not
// throw.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/KorAsyncLibrary/KorAsyncOptions.h"
#include "platform/KorAsyncLibrary/KorAsyncResult.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorResult.h"

// The errors this library produces itself. Result-code error types (integers) get E_ABORT for a
// cancellation and E_UNEXPECTED for an abandoned promise; other error types get a default-constructed
// value unless the user specialises this template.
template <class E>
struct KorAsyncErrors {
  static E Cancelled() {
    if constexpr (std::is_integral_v<E>) {
      return static_cast<E>(E_ABORT);
    } else {
      return E{};
    }
  }
  static E Abandoned() {
    if constexpr (std::is_integral_v<E>) {
      return static_cast<E>(E_UNEXPECTED);
    } else {
      return E{};
    }
  }
};

template <class T, class E>
class KorAsyncFuture;
template <class T, class E>
class KorAsyncPromise;

namespace kor_async_detail {

// The state shared by a promise and its futures.
template <class T, class E>
class State : public std::enable_shared_from_this<State<T, E>> {
 public:
  using Result = KorAsyncResult<T, E>;
  using Callback = std::function<void(const std::shared_ptr<State>&)>;

  explicit State(std::string name) : name_(std::move(name)) {}

  // Stores `result` and runs the waiting callbacks, unless already resolved (then answers false).
  bool Resolve(Result result) {
    std::shared_ptr<State> self = this->shared_from_this();
    std::vector<Callback> callbacks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (result_) return false;
      result_.emplace(std::move(result));
      callbacks.swap(callbacks_);
    }
    done_.notify_all();
    for (Callback& callback : callbacks) callback(self);
    return true;
  }

  // Runs `callback` once resolved: now when already resolved, else from Resolve.
  void AddCallback(Callback callback) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!result_) {
        callbacks_.push_back(std::move(callback));
        return;
      }
    }
    callback(this->shared_from_this());
  }

  bool IsDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_.has_value();
  }

  // Blocks until resolved; the result never changes afterwards.
  const Result& WaitResult() const {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return result_.has_value(); });
    return *result_;
  }

  const std::string& Name() const { return name_; }

 private:
  const std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  std::optional<Result> result_;
  std::vector<Callback> callbacks_;
};

template <class R, class E>
struct Flatten;

}  // namespace kor_async_detail

template <class T, class E>
class KorAsyncPromise {
 public:
  using Result = KorAsyncResult<T, E>;

  // A new unresolved promise; its future carries `name`.
  explicit KorAsyncPromise(std::string name = {})
      : core_(std::make_shared<Core>(std::make_shared<State>(std::move(name)))) {}

  KorAsyncFuture<T, E> GetFuture() const { return KorAsyncFuture<T, E>(core_->state); }

  // Each answers true when this call resolved the future, false when it was already resolved (the
  // earlier outcome stays).
  bool SetValue(T value) const { return core_->state->Resolve(Result::Success(std::move(value))); }
  bool SetError(E error) const { return core_->state->Resolve(Result::Failure(std::move(error))); }
  bool SetResult(Result result) const { return core_->state->Resolve(std::move(result)); }

  bool IsDone() const { return core_->state->IsDone(); }

 private:
  using State = kor_async_detail::State<T, E>;
  // Shared by the copies of one promise; the last copy fails an unresolved future.
  struct Core {
    explicit Core(std::shared_ptr<State> s) : state(std::move(s)) {}
    ~Core() { state->Resolve(Result::Failure(KorAsyncErrors<E>::Abandoned())); }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    std::shared_ptr<State> state;
  };
  std::shared_ptr<Core> core_;
};

template <class T, class E>
class KorAsyncFuture {
 public:
  using ValueType = T;
  using ErrorType = E;
  using Result = KorAsyncResult<T, E>;

  // A future without state (IsValid() false); only assignment and IsValid may be used on it.
  KorAsyncFuture() = default;

  // Futures that are already resolved.
  static KorAsyncFuture FromValue(T value, std::string name = {}) {
    return FromResult(Result::Success(std::move(value)), std::move(name));
  }
  static KorAsyncFuture FromError(E error, std::string name = {}) {
    return FromResult(Result::Failure(std::move(error)), std::move(name));
  }
  static KorAsyncFuture FromResult(Result result, std::string name = {}) {
    KorAsyncPromise<T, E> promise(std::move(name));
    promise.SetResult(std::move(result));
    return promise.GetFuture();
  }

  bool IsValid() const { return state_ != nullptr; }
  // REQUIRES (for all below): IsValid().
  bool IsDone() const { return Checked().IsDone(); }
  // Blocks the calling thread until resolved.
  void Wait() const { Checked().WaitResult(); }
  // Blocks until resolved and answers the outcome, which stays valid as long as this future does.
  const Result& GetResult() const { return Checked().WaitResult(); }
  const std::string& GetName() const { return Checked().Name(); }

  // Runs `callback(result)` once resolved, on the options' executor (inline when none). The options'
  // name and cancellation token are not used here.
  void Subscribe(std::function<void(const Result&)> callback, const KorAsyncOptions& options = {}) const {
    KorArkSR<KorIAsyncExecutor> executor = options.GetExecutor();
    Checked().AddCallback([callback = std::move(callback), executor](const std::shared_ptr<State>& state) {
      if (!executor) {
        callback(state->WaitResult());
        return;
      }
      executor->Post([callback, state] { callback(state->WaitResult()); });
    });
  }

  // On success, runs `f(const T&)` and answers a future of its answer (a value U, a KorAsyncResult<U, E> or
  // a KorAsyncFuture<U, E>, flattened). On failure, the new future fails with the same error and `f` does
  // not run. The new future carries the options' name.
  template <class F>
  auto OnSuccess(F f, const KorAsyncOptions& options = {}) const {
    using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
    using U = typename kor_async_detail::Flatten<R, E>::Value;
    return Chain<U>(options,
                    [f = std::move(f)](const Result& result, const KorAsyncPromise<U, E>& promise) mutable {
                      if (result.IsFailure()) {
                        promise.SetError(result.GetError());
                        return;
                      }
                      kor_async_detail::Flatten<R, E>::Deliver(promise, f(result.GetValue()));
                    });
  }

  // On failure, runs `f(const E&)`, which answers a replacement T (or a KorAsyncResult<T, E> or a
  // KorAsyncFuture<T, E>). On success, the new future succeeds with the same value and `f` does not run.
  template <class F>
  auto OnError(F f, const KorAsyncOptions& options = {}) const {
    using R = std::decay_t<std::invoke_result_t<F&, const E&>>;
    using U = typename kor_async_detail::Flatten<R, E>::Value;
    static_assert(std::is_same_v<U, T>, "an error handler answers the future's value type");
    return Chain<T>(options,
                    [f = std::move(f)](const Result& result, const KorAsyncPromise<T, E>& promise) mutable {
                      if (result.IsSuccess()) {
                        promise.SetValue(result.GetValue());
                        return;
                      }
                      kor_async_detail::Flatten<R, E>::Deliver(promise, f(result.GetError()));
                    });
  }

 private:
  using State = kor_async_detail::State<T, E>;
  template <class, class>
  friend class KorAsyncPromise;

  explicit KorAsyncFuture(std::shared_ptr<State> state) : state_(std::move(state)) {}

  State& Checked() const {
    KOR_ASSERT(state_ != nullptr, "KorAsyncFuture used without a state");
    return *state_;
  }

  // Makes the future that `body(result, promise)` resolves once this one is resolved, honouring the
  // options' executor and cancellation token.
  template <class U, class Body>
  KorAsyncFuture<U, E> Chain(const KorAsyncOptions& options, Body body) const {
    KorAsyncPromise<U, E> promise(options.GetName());
    KorAsyncFuture<U, E> future = promise.GetFuture();
    KorAsyncCancellationToken token = options.GetCancellation();
    std::uint64_t registration =
        token.Register([promise] { promise.SetError(KorAsyncErrors<E>::Cancelled()); });
    Subscribe(
        [body = std::move(body), promise, token, registration](const Result& result) mutable {
          token.Unregister(registration);
          if (token.IsCancellationRequested()) promise.SetError(KorAsyncErrors<E>::Cancelled());
          if (promise.IsDone()) return;
          body(result, promise);
        },
        options);
    return future;
  }

  std::shared_ptr<State> state_;
};

namespace kor_async_detail {

// How a continuation's answer R resolves the promise of the future it gives.
template <class R, class E>
struct Flatten {
  static_assert(!std::is_void_v<R>, "a continuation answers a value, a KorAsyncResult or a KorAsyncFuture");
  using Value = R;
  static void Deliver(const KorAsyncPromise<R, E>& promise, R value) { promise.SetValue(std::move(value)); }
};

template <class U, class E>
struct Flatten<KorAsyncResult<U, E>, E> {
  using Value = U;
  static void Deliver(const KorAsyncPromise<U, E>& promise, KorAsyncResult<U, E> result) {
    promise.SetResult(std::move(result));
  }
};

template <class U, class E>
struct Flatten<KorAsyncFuture<U, E>, E> {
  using Value = U;
  static void Deliver(const KorAsyncPromise<U, E>& promise, KorAsyncFuture<U, E> inner) {
    if (!inner.IsValid()) {
      promise.SetError(KorAsyncErrors<E>::Abandoned());
      return;
    }
    inner.Subscribe([promise](const KorAsyncResult<U, E>& result) { promise.SetResult(result); });
  }
};

}  // namespace kor_async_detail
