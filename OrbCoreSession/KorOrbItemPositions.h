// KorOrbItemPositions: the positions of a batch's items in its transfer's arrays, in filing order. While
// the positions follow one another they are kept as one run (a batch of a whole transfer, in order, holds
// no per-item record); the first one out of step turns them into a plain list.
//
// KorOrbGatherItems copies the batch's elements of a transfer's arrays into arrays, assigned over what
// they held (an array reused from batch to batch keeps its elements' storage).
// Internal to the library: not installed, not exported. A value; one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorPrefetch.h"

class KorOrbItemPositions {
 public:
  // Files position `item` after the others. REQUIRES: item >= 0.
  void Append(int item) {
    if (items_.empty()) {
      if (runCount_ == 0) runFirst_ = item;
      if (item == runFirst_ + runCount_) {
        ++runCount_;
        return;
      }
      items_.reserve(2 * static_cast<std::size_t>(runCount_) + 1);
      for (int i = 0; i < runCount_; ++i) items_.push_back(runFirst_ + i);
      runCount_ = 0;
    }
    items_.push_back(item);
  }

  int Size() const { return runCount_ + static_cast<int>(items_.size()); }
  // The position of item j. REQUIRES: 0 <= j < Size().
  int operator[](int j) const { return items_.empty() ? runFirst_ + j : items_[static_cast<std::size_t>(j)]; }
  // True when the positions are 0, 1, ..., count - 1.
  bool IsEveryItemInOrder(int count) const { return items_.empty() && runFirst_ == 0 && runCount_ == count; }

 private:
  // runFirst_ .. runFirst_ + runCount_ - 1 while the positions follow one another, then each in items_
  // (runCount_ 0).
  int runFirst_ = 0;
  int runCount_ = 0;
  std::vector<int> items_;
};

// One array of a gather: the elements of `all` at the batch's positions are assigned into `out`.
template <class T>
struct KorOrbGatherTask {
  const KorArkArray<T>& all;
  KorArkArray<T>& out;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class T>
KorOrbGatherTask(const KorArkArray<T>&, KorArkArray<T>&) -> KorOrbGatherTask<T>;

// How many items ahead of its copy KorOrbGatherItems requests an element's lines, and half as many ahead
// the storage its strings point to (read from the element, by then loaded). Items of one batch may lie
// far apart in a transfer's arrays, which a big transfer reads again from memory.
inline constexpr int kKorOrbGatherAhead = 32;

// Requests the storage an element's strings point to, for the elements that have any (URLs).
template <class T>
[[gnu::always_inline]] inline void KorOrbPrefetchTexts(const T& value) noexcept {
  if constexpr (requires { value.PrefetchTexts(); }) value.PrefetchTexts();
}

// Makes each task's `out` the elements of its `all` at `positions`, in order, all tasks in one pass (an
// item's elements of every array are read together). REQUIRES: every position indexes every `all`; no
// `out` is an `all`.
template <class... T>
void KorOrbGatherItems(const KorOrbItemPositions& positions, KorOrbGatherTask<T>... tasks) {
  const int n = positions.Size();
  (tasks.out.Resize(n), ...);
  constexpr int kObjectAhead = kKorOrbGatherAhead;
  constexpr int kTextsAhead = kKorOrbGatherAhead / 2;
  for (int j = 0; j < n; ++j) {
    if (j + kObjectAhead < n) {
      const int ahead = positions[j + kObjectAhead];
      (KorPrefetchObject(tasks.all.Data()[ahead]), ...);
    }
    if (j + kTextsAhead < n) {
      const int ahead = positions[j + kTextsAhead];
      (KorOrbPrefetchTexts(tasks.all.Data()[ahead]), ...);
    }
    const int item = positions[j];
    ((tasks.out.Data()[j] = tasks.all.Data()[item]), ...);
  }
}
