// KorIOrbURLStreamHandler_var: a handle that holds one reference on a stream handler (or nothing).
// Made from any object, it asks the object for IID_KorIOrbURLStreamHandler and holds the answer.
#pragma once

#include <cstddef>
#include <utility>

#include "ProtectedInterfaces/KorIOrbURLStreamHandler.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorIOrbURLStreamHandler_var {
 public:
  KorIOrbURLStreamHandler_var() = default;
  KorIOrbURLStreamHandler_var(std::nullptr_t) {}  // NOLINT: a null handle from nullptr
  // The object's stream handler interface, or null when it has none (or `object` is null).
  explicit KorIOrbURLStreamHandler_var(KorBaseUnknown* object) {
    if (object) object->QueryInterface(IID_KorIOrbURLStreamHandler, reinterpret_cast<void**>(&p_));
  }
  KorIOrbURLStreamHandler_var(const KorIOrbURLStreamHandler_var& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  KorIOrbURLStreamHandler_var(KorIOrbURLStreamHandler_var&& other) noexcept
      : p_(std::exchange(other.p_, nullptr)) {}
  ~KorIOrbURLStreamHandler_var() { Reset(); }

  KorIOrbURLStreamHandler_var& operator=(KorIOrbURLStreamHandler_var other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  KorIOrbURLStreamHandler* get() const { return p_; }
  KorIOrbURLStreamHandler* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  int IsNull() const { return p_ ? 0 : 1; }

  void Reset() {
    if (KorIOrbURLStreamHandler* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Hands the held reference to the caller; the handle is then null.
  KorIOrbURLStreamHandler* Detach() { return std::exchange(p_, nullptr); }

 private:
  KorIOrbURLStreamHandler* p_ = nullptr;
};
