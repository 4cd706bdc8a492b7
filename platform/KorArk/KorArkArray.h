// KorArkArray<T>: the platform's growable array of values, indexed from 0. Element equality, order and
// hashing go through the element manager KorArkDefaultCollecManager<T> (see KorArkCollecManager.h),
// so a type that specialises its manager is compared and hashed the same way in every collection.
//
// Indexes outside the array are contract violations: they stop the process through the fatal-error
// service.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/KorArk/KorArkCollecManager.h"
#include "platform/sysbase0/KorFatal.h"

template <class T>
class KorArkArray {
 public:
  using Manager = KorArkDefaultCollecManager<T>;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  KorArkArray() = default;
  KorArkArray(std::initializer_list<T> values) : items_(values) {}
  KorArkArray(const KorArkArray&) = default;
  KorArkArray(KorArkArray&&) noexcept = default;
  KorArkArray& operator=(const KorArkArray&) = default;
  KorArkArray& operator=(KorArkArray&&) noexcept = default;

  int Size() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }

  // REQUIRES: 0 <= index < Size().
  T& operator[](int index) {
    KOR_ASSERT(index >= 0 && index < Size(), "KorArkArray index out of range");
    return items_[static_cast<std::size_t>(index)];
  }
  const T& operator[](int index) const {
    KOR_ASSERT(index >= 0 && index < Size(), "KorArkArray index out of range");
    return items_[static_cast<std::size_t>(index)];
  }

  // Adds a copy of `value` at the end; answers its index.
  int Append(const T& value) {
    items_.push_back(value);
    return Size() - 1;
  }
  int Append(T&& value) {
    items_.push_back(std::move(value));
    return Size() - 1;
  }
  // Adds copies of every element of `other` at the end (`other` may be this array).
  void Append(const KorArkArray& other) {
    if (&other == this) {
      KorArkArray copy(other);
      Append(copy);
      return;
    }
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
  }
  // Inserts `value` before position `index`; the later elements move up by one.
  // REQUIRES: 0 <= index <= Size().
  void Insert(int index, const T& value) {
    KOR_ASSERT(index >= 0 && index <= Size(), "KorArkArray insert position out of range");
    items_.insert(items_.begin() + index, value);
  }
  // Removes `count` elements from `index`; the later elements move down.
  // REQUIRES: 0 <= index, count >= 0, index + count <= Size().
  void RemoveAt(int index, int count = 1) {
    KOR_ASSERT(index >= 0 && count >= 0 && index + count <= Size(), "KorArkArray remove range out of range");
    items_.erase(items_.begin() + index, items_.begin() + index + count);
  }
  void Clear() { items_.clear(); }
  void Reserve(int capacity) {
    if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
  }
  // Grows with default-made elements or shrinks to `size` elements. REQUIRES: size >= 0.
  void Resize(int size) {
    KOR_ASSERT(size >= 0, "KorArkArray negative size");
    items_.resize(static_cast<std::size_t>(size));
  }

  // Index of the first element at or after `from` that the manager's Compare calls equal to `value`,
  // or -1.
  int Locate(const T& value, int from = 0) const {
    for (int i = from < 0 ? 0 : from; i < Size(); ++i) {
      if (Manager::Compare(items_[static_cast<std::size_t>(i)], value) == 0) return i;
    }
    return -1;
  }

  // Element by element through the manager's Compare; arrays of different sizes differ.
  friend bool operator==(const KorArkArray& a, const KorArkArray& b) { return a.Compare(b) == 0; }
  // Lexicographic order through the manager's Compare (a shorter prefix comes first).
  int Compare(const KorArkArray& other) const {
    const int n = Size() < other.Size() ? Size() : other.Size();
    for (int i = 0; i < n; ++i) {
      int c =
          Manager::Compare(items_[static_cast<std::size_t>(i)], other.items_[static_cast<std::size_t>(i)]);
      if (c != 0) return c;
    }
    return Size() == other.Size() ? 0 : (Size() < other.Size() ? -1 : 1);
  }
  // Combines the elements' manager hashes in order (h = h * 31 + element hash, wrapping).
  unsigned int Hash() const {
    unsigned int h = 0;
    for (const T& v : items_) h = h * 31u + Manager::Hash(v);
    return h;
  }

  T* Data() { return items_.data(); }
  const T* Data() const { return items_.data(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};
