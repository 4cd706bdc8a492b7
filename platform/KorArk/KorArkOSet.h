// KorArkOSet<T>: a set of values kept in ascending order of KorArkDefaultCollecManager<T>::Compare (two
// values are the same element when Compare answers 0). The values lie side by side in one array, which
// suits the small sets it is made for: lookup takes logarithmic time, insertion and removal move the
// values after the place. Iteration visits the values in ascending order, so two sets holding the same
// values iterate alike whatever order they were filled in.
// No locking: one thread at a time changes a set.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/KorArk/KorArkCollecManager.h"

template <class T, class Manager = KorArkDefaultCollecManager<T>>
class KorArkOSet {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  int Size() const { return static_cast<int>(values_.size()); }
  bool IsEmpty() const { return values_.empty(); }
  bool Contains(const T& value) const {
    auto it = LowerBound(value);
    return it != values_.end() && Manager::Compare(*it, value) == 0;
  }
  // Adds `value` in its place; false (and no change) when the set holds it already.
  bool Insert(const T& value) {
    auto it = LowerBound(value);
    if (it != values_.end() && Manager::Compare(*it, value) == 0) return false;
    values_.insert(values_.begin() + (it - values_.cbegin()), value);
    return true;
  }
  // Removes `value`; false when the set did not hold it.
  bool Remove(const T& value) {
    auto it = LowerBound(value);
    if (it == values_.end() || Manager::Compare(*it, value) != 0) return false;
    values_.erase(it);
    return true;
  }
  void Clear() { values_.clear(); }

  const_iterator begin() const { return values_.begin(); }
  const_iterator end() const { return values_.end(); }

  friend bool operator==(const KorArkOSet& a, const KorArkOSet& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return Manager::Compare(x, y) == 0; });
  }

 private:
  const_iterator LowerBound(const T& value) const {
    return std::lower_bound(values_.begin(), values_.end(), value,
                            [](const T& x, const T& y) { return Manager::Compare(x, y) < 0; });
  }

  std::vector<T> values_;
};
