// KorSysTSArrayListAbstractCtnr<T>: an indexable dynamic array of values, positions from 0. It is the
// base of the bucket arrays of the hash maps. Copies copy every element; no locking.
#pragma once

#include <utility>
#include <vector>

#include "platform/sysbase0/KorFatal.h"

template <class T>
class KorSysTSArrayListAbstractCtnr {
 public:
  KorSysTSArrayListAbstractCtnr() = default;
  KorSysTSArrayListAbstractCtnr(const KorSysTSArrayListAbstractCtnr&) = default;
  KorSysTSArrayListAbstractCtnr(KorSysTSArrayListAbstractCtnr&&) noexcept = default;
  KorSysTSArrayListAbstractCtnr& operator=(const KorSysTSArrayListAbstractCtnr&) = default;
  KorSysTSArrayListAbstractCtnr& operator=(KorSysTSArrayListAbstractCtnr&&) noexcept = default;
  virtual ~KorSysTSArrayListAbstractCtnr() = default;

  int GetCount() const { return static_cast<int>(items_.size()); }
  int IsEmpty() const { return items_.empty() ? 1 : 0; }
  // Makes room for `capacity` elements without changing the count.
  void SetCapacity(int capacity) { items_.reserve(static_cast<std::size_t>(capacity)); }

  // Appends `count` default-constructed elements.
  void AppendDefault(int count) { items_.resize(items_.size() + static_cast<std::size_t>(count)); }
  void PushBack(const T& item) { items_.push_back(item); }
  // REQUIRES: 0 <= index < GetCount().
  T& GetAt(int index) { return items_[Checked(index)]; }
  const T& GetAt(int index) const { return items_[Checked(index)]; }
  T& operator[](int index) { return GetAt(index); }
  const T& operator[](int index) const { return GetAt(index); }
  void SetAt(int index, const T& item) { items_[Checked(index)] = item; }

  // Destroys every element; the array is then empty.
  void RemoveAll() { items_.clear(); }
  void swap(KorSysTSArrayListAbstractCtnr& other) noexcept { items_.swap(other.items_); }

 private:
  std::size_t Checked(int index) const {
    KOR_ASSERT(index >= 0 && index < GetCount(), "array position within 0..count-1");
    return static_cast<std::size_t>(index);
  }

  std::vector<T> items_;
};
