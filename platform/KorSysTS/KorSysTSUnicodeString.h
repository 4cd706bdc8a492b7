// KorSysTSUnicodeString: a string value that many threads may read and write at once. Every access
// takes the object's own lock; Get answers a copy, so a reader never sees a half-written text.
#pragma once

#include <mutex>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorSysTSUnicodeString {
 public:
  KorSysTSUnicodeString() = default;
  explicit KorSysTSUnicodeString(const KorUnicodeString& value) : value_(value) {}
  KorSysTSUnicodeString(const KorSysTSUnicodeString& other) : value_(other.Get()) {}
  KorSysTSUnicodeString& operator=(const KorSysTSUnicodeString& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }

  KorUnicodeString Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void Set(const KorUnicodeString& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = value;
  }
  bool IsEmpty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_.IsEmpty();
  }

 private:
  mutable std::mutex mutex_;
  KorUnicodeString value_;
};
