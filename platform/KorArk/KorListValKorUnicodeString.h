// KorListValKorUnicodeString: a list of strings held by value, positions counting from 1.
// A position outside 1..Size() is a contract violation (fatal-error service).
#pragma once

#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorCollec.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorListValKorUnicodeString {
 public:
  KorListValKorUnicodeString() = default;
  explicit KorListValKorUnicodeString(int capacity) {
    if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
  }

  int Size() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 1 <= position <= Size().
  KorUnicodeString& operator[](int position) {
    KOR_ASSERT(position >= 1 && position <= Size(), "KorListValKorUnicodeString position out of range");
    return items_[static_cast<std::size_t>(position - 1)];
  }
  const KorUnicodeString& operator[](int position) const {
    KOR_ASSERT(position >= 1 && position <= Size(), "KorListValKorUnicodeString position out of range");
    return items_[static_cast<std::size_t>(position - 1)];
  }
  // Adds a copy of `value` at the end.
  void Append(const KorUnicodeString& value) { items_.push_back(value); }
  // Position of the first string equal to `value` at or after `from`, or 0.
  int Locate(const KorUnicodeString& value, int from = 1) const {
    for (int p = from < 1 ? 1 : from; p <= Size(); ++p) {
      if (items_[static_cast<std::size_t>(p - 1)] == value) return p;
    }
    return 0;
  }
  // Empties the list. The strings are values of the list, so both ways of handling memory free them.
  void RemoveAll(KorCollec::MemoryHandling = KorCollec::FreeMemory) { items_.clear(); }

  friend bool operator==(const KorListValKorUnicodeString& a, const KorListValKorUnicodeString& b) {
    return a.items_ == b.items_;
  }

 private:
  std::vector<KorUnicodeString> items_;
};
