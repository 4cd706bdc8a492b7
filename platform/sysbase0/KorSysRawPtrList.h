// KorSysRawPtrList: the platform's list of untyped raw pointers, positions counting from 1. The list
// never owns what its pointers point to, except when RemoveAll is asked to free them.
// KorSysRawPtrListOf<T> is the typed face of the same list, for lists of T*.
//
// A position outside 1..Size() given to operator[] is a contract violation: it stops the process
// through the fatal-error service.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/sysbase0/KorCollec.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorSysRawPtrList {
 public:
  KorSysRawPtrList() = default;
  // An empty list with room for `capacity` pointers.
  explicit KorSysRawPtrList(int capacity);
  KorSysRawPtrList(const KorSysRawPtrList&) = default;
  KorSysRawPtrList& operator=(const KorSysRawPtrList&) = default;

  int Size() const { return static_cast<int>(items_.size()); }

  // The pointer at `position`. REQUIRES: 1 <= position <= Size().
  void*& operator[](int position);
  void* operator[](int position) const;

  // Adds `ptr` (which may be null) at the end.
  void Append(void* ptr) { items_.push_back(ptr); }
  // Adds every pointer of `other` at the end, in order (`other` may be this list).
  void Append(const KorSysRawPtrList& other);
  // Position of the first occurrence of `ptr` at or after position `from` (positions below 1 count
  // as 1), or 0 when there is none.
  int Locate(const void* ptr, int from = 1) const;
  // Removes the first occurrence of `ptr`; answers the position it had, or 0 when absent (the list is
  // then unchanged). What the pointer points to is not touched.
  int RemoveValue(const void* ptr);
  // Removes the pointer at `position`. REQUIRES: 1 <= position <= Size().
  void RemovePosition(int position);
  // Empties the list. With KorCollec::FreeMemory each non-null pointer is first handed to `destroy`
  // (REQUIRES: destroy != nullptr then); with KorCollec::DontFreeMemory nothing is freed.
  void RemoveAll(KorCollec::MemoryHandling how, void (*destroy)(void*) = nullptr);

  // Same size and the same pointers at every position.
  friend bool operator==(const KorSysRawPtrList& a, const KorSysRawPtrList& b) {
    return a.items_ == b.items_;
  }

 private:
  std::vector<void*> items_;
};

// The typed list of T*: the same operations and positions as KorSysRawPtrList.
template <class T>
class KorSysRawPtrListOf {
 public:
  KorSysRawPtrListOf() = default;
  explicit KorSysRawPtrListOf(int capacity) {
    if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
  }

  int Size() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 1 <= position <= Size().
  T*& operator[](int position) { return items_[Index(position)]; }
  T* operator[](int position) const { return items_[Index(position)]; }
  void Append(T* ptr) { items_.push_back(ptr); }
  // `other` may be this list.
  void Append(const KorSysRawPtrListOf& other) {
    std::vector<T*> copy(other.items_);
    items_.insert(items_.end(), copy.begin(), copy.end());
  }
  // Position of the first occurrence of `ptr` at or after `from`, or 0.
  int Locate(const T* ptr, int from = 1) const {
    for (int p = from < 1 ? 1 : from; p <= Size(); ++p) {
      if (items_[static_cast<std::size_t>(p - 1)] == ptr) return p;
    }
    return 0;
  }
  // Removes the first occurrence of `ptr`; answers its position, or 0 when absent.
  int RemoveValue(const T* ptr) {
    int position = Locate(ptr);
    if (position != 0) RemovePosition(position);
    return position;
  }
  // REQUIRES: 1 <= position <= Size().
  void RemovePosition(int position) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Index(position)));
  }
  // Empties the list; with KorCollec::FreeMemory every non-null element is first deleted (as a T).
  void RemoveAll(KorCollec::MemoryHandling how) {
    std::vector<T*> items;
    items.swap(items_);
    if (how == KorCollec::FreeMemory) {
      for (T* p : items) delete p;
    }
  }

  friend bool operator==(const KorSysRawPtrListOf& a, const KorSysRawPtrListOf& b) {
    return a.items_ == b.items_;
  }

 private:
  std::size_t Index(int position) const {
    KOR_ASSERT(position >= 1 && position <= Size(), "KorSysRawPtrList position out of range");
    return static_cast<std::size_t>(position - 1);
  }
  std::vector<T*> items_;
};
