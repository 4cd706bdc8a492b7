// KorArkDefaultCollecManager<T>: the per-type element manager of the platform's collections. It says
// how elements of T are made, copied, destroyed, hashed and compared; arrays and maps use it for
// element equality, order and hashing.
//
// A type customises its manager by specialising the static members Hash and/or Compare (declare the
// specialisation in the type's own header, right after the type, so every user sees it):
//   template <> unsigned int KorArkDefaultCollecManager<MyType>::Hash(const MyType& v);
//   template <> int KorArkDefaultCollecManager<MyType>::Compare(const MyType& a, const MyType& b);
//
// Defaults: Hash uses a member `unsigned int Hash() const` when T has one, else std::hash<T>.
// Compare (negative, 0 or positive; 0 for equal elements) uses a member `int Compare(const T&) const`
// when T has one, else operator<=>, else operator<, else operator== (then it answers 0 or 1 and is an
// equality test only, not an order). KorUnicodeString's manager uses SortCompare and ComputeHashKey (its
// member Compare is an equality test answering 2/0, not an order).
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/KorSysTS/KorUnicodeString.h"

template <class T>
struct KorArkDefaultCollecManager {
  // Default-constructs `count` elements in raw storage at `p`.
  static void Construct(T* p, int count) {
    for (int i = 0; i < count; ++i) ::new (static_cast<void*>(p + i)) T();
  }
  // Copy-constructs `count` elements from `src` into raw storage at `dst` (the ranges do not overlap).
  static void CopyConstruct(T* dst, const T* src, int count) {
    for (int i = 0; i < count; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
  }
  // Assigns src[0..count) to dst[0..count) (both hold live elements). The ranges may overlap: when the
  // destination lies above the source the copy runs backwards, so every element is read before it is
  // overwritten.
  static void Assign(T* dst, const T* src, int count) {
    if (dst == src || count <= 0) return;
    if (std::less<const T*>()(src, dst) && std::less<const T*>()(dst, src + count)) {
      for (int i = count - 1; i >= 0; --i) dst[i] = src[i];
    } else {
      for (int i = 0; i < count; ++i) dst[i] = src[i];
    }
  }
  // Destroys `count` live elements at `p`, leaving raw storage.
  static void Destroy(T* p, int count) {
    for (int i = 0; i < count; ++i) std::destroy_at(p + i);
  }

  static unsigned int Hash(const T& value) {
    if constexpr (requires {
                    { value.Hash() } -> std::convertible_to<unsigned int>;
                  }) {
      return static_cast<unsigned int>(value.Hash());
    } else {
      return static_cast<unsigned int>(std::hash<T>()(value));
    }
  }

  static int Compare(const T& a, const T& b) {
    if constexpr (requires {
                    { a.Compare(b) } -> std::convertible_to<int>;
                  }) {
      int c = a.Compare(b);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if constexpr (std::three_way_comparable<T>) {
      auto c = a <=> b;
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if constexpr (requires {
                           { a < b } -> std::convertible_to<bool>;
                         }) {
      return a < b ? -1 : (b < a ? 1 : 0);
    } else {
      return a == b ? 0 : 1;
    }
  }
};

template <>
inline unsigned int KorArkDefaultCollecManager<KorUnicodeString>::Hash(const KorUnicodeString& value) {
  return value.ComputeHashKey();
}
template <>
inline int KorArkDefaultCollecManager<KorUnicodeString>::Compare(const KorUnicodeString& a,
                                                                 const KorUnicodeString& b) {
  int c = a.SortCompare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
