// KorArkOrderedOSet<T>: a set that keeps its values in insertion order. Values are hashed with
// KorArkDefaultCollecManager<T>::Hash and told apart with operator==; adding a value that is already
// there keeps its first place. Lookup, insertion and removal take constant time on average.
// No locking: one thread at a time changes a set.
#pragma once

#include <cstddef>
#include <iterator>

#include "platform/KorArk/KorArkOHMap.h"

template <class T, class Manager = KorArkDefaultCollecManager<T>>
class KorArkOrderedOSet {
  struct Nothing {};
  using Map = KorArkOHMap<T, Nothing, Manager>;

 public:
  // Iterates the values (not the map's entries).
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    explicit const_iterator(typename Map::const_iterator it) : it_(it) {}
    const T& operator*() const { return it_->first; }
    const T* operator->() const { return &it_->first; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++it_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }

   private:
    typename Map::const_iterator it_;
  };

  int Size() const { return values_.Size(); }
  bool IsEmpty() const { return values_.IsEmpty(); }
  bool Contains(const T& value) const { return values_.Contains(value); }
  // Adds `value` at the end; false (and no change) when the set holds it already.
  bool Insert(const T& value) { return values_.Insert(value, Nothing()).second; }
  // Removes `value`; false when the set did not hold it.
  bool Remove(const T& value) { return values_.Remove(value); }
  void Clear() { values_.Clear(); }

  const_iterator begin() const { return const_iterator(values_.begin()); }
  const_iterator end() const { return const_iterator(values_.end()); }

 private:
  Map values_;
};
