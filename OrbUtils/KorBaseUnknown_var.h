// KorBaseUnknown_var: a handle that holds one reference on a KorBaseUnknown object (or nothing).
// A copy takes a reference of its own; destruction, Reset and assignment drop the reference held.
// Two handles are equal when they hold the same object pointer.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorBaseUnknown_var {
 public:
  KorBaseUnknown_var() = default;
  KorBaseUnknown_var(std::nullptr_t) {}  // NOLINT: a null handle from nullptr
  // Takes a reference of its own on `p` (the caller keeps its reference).
  explicit KorBaseUnknown_var(KorBaseUnknown* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  KorBaseUnknown_var(const KorBaseUnknown_var& other) : KorBaseUnknown_var(other.p_) {}
  KorBaseUnknown_var(KorBaseUnknown_var&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~KorBaseUnknown_var() { Reset(); }

  // The new object gains a reference before the old one loses one (safe for self-assignment).
  KorBaseUnknown_var& operator=(const KorBaseUnknown_var& other) {
    KorBaseUnknown_var copy(other);
    swap(copy);
    return *this;
  }
  KorBaseUnknown_var& operator=(KorBaseUnknown_var&& other) noexcept {
    KorBaseUnknown_var moved(std::move(other));
    swap(moved);
    return *this;
  }

  // Takes over a reference the caller already holds (no AddRef).
  static KorBaseUnknown_var Adopt(KorBaseUnknown* p) {
    KorBaseUnknown_var v;
    v.p_ = p;
    return v;
  }

  KorBaseUnknown* get() const { return p_; }
  KorBaseUnknown* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  int IsNull() const { return p_ ? 0 : 1; }

  // Drops the held reference; the handle is then null.
  void Reset() {
    if (KorBaseUnknown* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Hands the held reference to the caller without releasing it; the handle is then null.
  KorBaseUnknown* Detach() { return std::exchange(p_, nullptr); }
  void swap(KorBaseUnknown_var& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const KorBaseUnknown_var& a, const KorBaseUnknown_var& b) { return a.p_ == b.p_; }
  friend bool operator!=(const KorBaseUnknown_var& a, const KorBaseUnknown_var& b) { return a.p_ != b.p_; }

 private:
  KorBaseUnknown* p_ = nullptr;
};
