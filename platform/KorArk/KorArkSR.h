// KorArkSR<T>: a smart pointer that holds one reference on a reference-counted object (any type with
// AddRef/Release: KorBaseUnknown interfaces, KorArkSharable objects, the massive-transfer family).
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class KorArkSR {
 public:
  KorArkSR() = default;
  KorArkSR(std::nullptr_t) {}
  // Takes a reference of its own on `p` (the caller keeps its reference).
  explicit KorArkSR(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  KorArkSR(const KorArkSR& other) : KorArkSR(other.p_) {}
  KorArkSR(KorArkSR&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  KorArkSR(const KorArkSR<U>& other) : KorArkSR(static_cast<T*>(other.get())) {}
  ~KorArkSR() { Reset(); }

  KorArkSR& operator=(const KorArkSR& other) {
    KorArkSR copy(other);
    swap(copy);
    return *this;
  }
  KorArkSR& operator=(KorArkSR&& other) noexcept {
    KorArkSR moved(std::move(other));
    swap(moved);
    return *this;
  }
  KorArkSR& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller already holds (no AddRef).
  static KorArkSR Adopt(T* p) {
    KorArkSR sr;
    sr.p_ = p;
    return sr;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Drops the held reference.
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the held reference to the caller without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Releases the held reference and answers the slot for an out-parameter that hands back a reference.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void swap(KorArkSR& other) noexcept { std::swap(p_, other.p_); }

  friend bool operator==(const KorArkSR& a, const KorArkSR& b) { return a.p_ == b.p_; }
  friend bool operator==(const KorArkSR& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};
