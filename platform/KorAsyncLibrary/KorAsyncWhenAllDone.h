// WhenAllDone: one future for a list of futures, resolved once every one of them is resolved, successfully
// or not, with one KorAsyncResult per input in input order. It never waits by blocking: it resolves on the
// thread that resolves the last input (inline, whatever executor resolved it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/KorAsyncLibrary/KorAsyncCancellation.h"
#include "platform/KorAsyncLibrary/KorAsyncFuture.h"
#include "platform/KorAsyncLibrary/KorAsyncResult.h"
#include "platform/sysbase0/KorFatal.h"

namespace kor_async_detail {
template <class T, class E>
struct Gathering {
  explicit Gathering(std::size_t count, std::string name)
      : slots(count), remaining(count), promise(std::move(name)) {}
  std::mutex mutex;
  std::vector<std::optional<KorAsyncResult<T, E>>> slots;
  std::size_t remaining;
  KorAsyncPromise<std::vector<KorAsyncResult<T, E>>, E> promise;
  KorAsyncCancellationToken token;
  std::uint64_t registration = 0;

  void Store(std::size_t index, const KorAsyncResult<T, E>& result) {
    std::vector<KorAsyncResult<T, E>> all;
    {
      std::lock_guard<std::mutex> lock(mutex);
      slots[index].emplace(result);
      if (--remaining != 0) return;
      all.reserve(slots.size());
      for (auto& slot : slots) all.push_back(std::move(*slot));
    }
    token.Unregister(registration);
    promise.SetValue(std::move(all));
  }
};
}  // namespace kor_async_detail

// The aggregate future carries `name`. An empty list gives a future already resolved with an empty list.
// When `cancellation` is cancelled before all inputs are done, the aggregate fails at once with
// KorAsyncErrors<E>::Cancelled(); the inputs are left as they are.
// REQUIRES: every future of `futures` IsValid().
template <class T, class E>
KorAsyncFuture<std::vector<KorAsyncResult<T, E>>, E> WhenAllDone(
    std::vector<KorAsyncFuture<T, E>> futures, std::string name = {},
    KorAsyncCancellationToken cancellation = {}) {
  using All = std::vector<KorAsyncResult<T, E>>;
  for (const auto& future : futures) KOR_ASSERT(future.IsValid(), "WhenAllDone given a future without state");
  if (futures.empty()) return KorAsyncFuture<All, E>::FromValue(All{}, std::move(name));

  auto gathering = std::make_shared<kor_async_detail::Gathering<T, E>>(futures.size(), std::move(name));
  KorAsyncFuture<All, E> aggregate = gathering->promise.GetFuture();
  gathering->token = cancellation;
  // The registration id is stored before any input can complete: inputs are subscribed afterwards.
  std::weak_ptr<kor_async_detail::Gathering<T, E>> weak = gathering;
  gathering->registration = cancellation.Register([weak] {
    if (auto g = weak.lock()) g->promise.SetError(KorAsyncErrors<E>::Cancelled());
  });
  for (std::size_t i = 0; i < futures.size(); ++i) {
    futures[i].Subscribe([gathering, i](const KorAsyncResult<T, E>& result) { gathering->Store(i, result); });
  }
  return aggregate;
}
