// orb::Result<T>: the outcome of an operation of the simple entry point: a value of T, or the orb::Error
// that says why there is none. Result<void> carries only the error, when there is one.
//
//   orb::Result<std::string> digest = orb::Md5Hex("a.txt");
//   if (digest) std::puts(digest->c_str()); else std::puts(digest.error().ToString().c_str());
//
// Reading the value of a failed result, or the error of a successful one, is a contract violation (the
// fatal-error service stops the process), not an exception.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "OrbStreamConsumer/OrbError.h"
#include "platform/sysbase0/KorFatal.h"

namespace orb {

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "Result<Error> is ambiguous");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // REQUIRES: ok().
  T& value() & { return std::get<0>(Checked(state_)); }
  const T& value() const& { return std::get<0>(Checked(state_)); }
  T&& value() && { return std::get<0>(std::move(Checked(state_))); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The value, or `fallback` when there is none.
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

  // REQUIRES: !ok().
  const Error& error() const {
    KOR_ASSERT(!ok(), "orb::Result::error() of a successful result");
    return std::get<1>(state_);
  }

 private:
  template <class State>
  static State& Checked(State& state) {
    KOR_ASSERT(state.index() == 0, "orb::Result::value() of a failed result");
    return state;
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;                                // success
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }

  // REQUIRES: !ok().
  const Error& error() const {
    KOR_ASSERT(!ok(), "orb::Result::error() of a successful result");
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

}  // namespace orb
