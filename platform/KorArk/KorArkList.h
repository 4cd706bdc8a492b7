// KorArkList<T>: an ordered list of references to reference-counted objects (any type with
// AddRef/Release: KorArkSharable objects, object-model interfaces), indexed from 0. The list holds one
// reference on each element it contains and drops it when the element leaves the list.
#pragma once

#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorFatal.h"

template <class T>
class KorArkList {
 public:
  using const_iterator = typename std::vector<KorArkSR<T>>::const_iterator;

  int Size() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }

  // The element at `index` (the list keeps its reference). REQUIRES: 0 <= index < Size().
  T* operator[](int index) const {
    KOR_ASSERT(index >= 0 && index < Size(), "KorArkList index out of range");
    return items_[static_cast<std::size_t>(index)].get();
  }
  // Adds `object` at the end with a reference of the list's own (the caller keeps its reference);
  // answers the index. A null object is stored as an empty slot.
  int Append(T* object) {
    items_.emplace_back(object);
    return Size() - 1;
  }
  int Append(const KorArkSR<T>& object) {
    items_.push_back(object);
    return Size() - 1;
  }
  // Index of the first element that is `object` (identity), or -1.
  int Locate(const T* object) const {
    for (int i = 0; i < Size(); ++i) {
      if (items_[static_cast<std::size_t>(i)].get() == object) return i;
    }
    return -1;
  }
  // Drops the element at `index`. REQUIRES: 0 <= index < Size().
  void RemoveAt(int index) {
    KOR_ASSERT(index >= 0 && index < Size(), "KorArkList index out of range");
    items_.erase(items_.begin() + index);
  }
  // Drops every element.
  void Clear() { items_.clear(); }

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  std::vector<KorArkSR<T>> items_;
};
