// KorAsyncResult<T, E>: the outcome of a future: either a value T (success) or an error E (failure).
// A plain value: copies and moves with its content.
#pragma once

#include <utility>
#include <variant>

#include "platform/sysbase0/KorFatal.h"

template <class T, class E>
class KorAsyncResult {
 public:
  static KorAsyncResult Success(T value) { return KorAsyncResult(std::in_place_index<0>, std::move(value)); }
  static KorAsyncResult Failure(E error) { return KorAsyncResult(std::in_place_index<1>, std::move(error)); }

  bool IsSuccess() const { return content_.index() == 0; }
  bool IsFailure() const { return content_.index() == 1; }

  // REQUIRES: IsSuccess().
  const T& GetValue() const {
    KOR_ASSERT(IsSuccess(), "KorAsyncResult::GetValue on a failure");
    return std::get<0>(content_);
  }
  T& GetValue() {
    KOR_ASSERT(IsSuccess(), "KorAsyncResult::GetValue on a failure");
    return std::get<0>(content_);
  }
  // REQUIRES: IsFailure().
  const E& GetError() const {
    KOR_ASSERT(IsFailure(), "KorAsyncResult::GetError on a success");
    return std::get<1>(content_);
  }

 private:
  template <std::size_t I, class V>
  KorAsyncResult(std::in_place_index_t<I> index, V&& v) : content_(index, std::forward<V>(v)) {}
  std::variant<T, E> content_;
};
