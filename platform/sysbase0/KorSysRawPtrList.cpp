/*
 * Keeps untyped pointers in a vector and translates positions counting from 1 into indexes
 * counting from 0. Locate can therefore answer 0 for an absent pointer, and RemoveValue passes any
 * other answer on to RemovePosition. Access and removal by position check the range first, while
 * RemoveAll either just empties the vector or also hands the pointers to a destroy function.
 */
#include "platform/sysbase0/KorSysRawPtrList.h"

#include "platform/sysbase0/KorFatal.h"

KorSysRawPtrList::KorSysRawPtrList(int capacity) {
  if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
}

void*& KorSysRawPtrList::operator[](int position) {
  KOR_ASSERT(position >= 1 && position <= Size(), "KorSysRawPtrList position out of range");
  return items_[static_cast<std::size_t>(position - 1)];
}

void* KorSysRawPtrList::operator[](int position) const {
  KOR_ASSERT(position >= 1 && position <= Size(), "KorSysRawPtrList position out of range");
  return items_[static_cast<std::size_t>(position - 1)];
}

void KorSysRawPtrList::Append(const KorSysRawPtrList& other) {
  if (&other == this) {
    // A vector's insert must not read from its own elements, because growth can move them while
    // they are being copied; the separate copy stays put.
    std::vector<void*> copy(items_);
    items_.insert(items_.end(), copy.begin(), copy.end());
    return;
  }
  items_.insert(items_.end(), other.items_.begin(), other.items_.end());
}

int KorSysRawPtrList::Locate(const void* ptr, int from) const {
  for (int p = from < 1 ? 1 : from; p <= Size(); ++p) {
    if (items_[static_cast<std::size_t>(p - 1)] == ptr) return p;
  }
  return 0;
}

int KorSysRawPtrList::RemoveValue(const void* ptr) {
  int position = Locate(ptr);
  if (position != 0) RemovePosition(position);
  return position;
}

void KorSysRawPtrList::RemovePosition(int position) {
  KOR_ASSERT(position >= 1 && position <= Size(), "KorSysRawPtrList position out of range");
  items_.erase(items_.begin() + (position - 1));
}

void KorSysRawPtrList::RemoveAll(KorCollec::MemoryHandling how, void (*destroy)(void*)) {
  if (how == KorCollec::FreeMemory) {
    KOR_ASSERT(destroy != nullptr, "KorSysRawPtrList::RemoveAll frees without a destroy function");
    // Take the pointers out first: a destroy function may look at the list.
    std::vector<void*> items;
    // From here on the list is empty: destroy sees Size() 0, and a pointer it appends stays in the
    // list after this call.
    items.swap(items_);
    for (void* p : items) {
      if (p != nullptr) destroy(p);
    }
    return;
  }
  items_.clear();
}
