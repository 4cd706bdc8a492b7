// KorArkOHMap<K, V>: a hash map that visits its entries in insertion order. Keys are hashed with
// KorArkDefaultCollecManager<K>::Hash and told apart with operator==; replacing the value of a key keeps
// the key's place, removing a key and adding it again puts it last. Lookup, insertion and removal take
// constant time on average; every entry is one node (key and value side by side).
//
// Iterators and pointers to values stay valid until their entry is removed or the map is cleared,
// destroyed or assigned. No locking: one thread at a time changes a map.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_set>
#include <utility>

#include "platform/KorArk/KorArkCollecManager.h"

template <class K, class V, class Manager = KorArkDefaultCollecManager<K>>
class KorArkOHMap {
 public:
  using Entry = std::pair<const K, V>;
  using iterator = typename std::list<Entry>::iterator;
  using const_iterator = typename std::list<Entry>::const_iterator;

  KorArkOHMap() = default;
  KorArkOHMap(const KorArkOHMap& other) {
    for (const Entry& e : other) Put(e.first, e.second);
  }
  KorArkOHMap& operator=(const KorArkOHMap& other) {
    if (this != &other) {
      KorArkOHMap copy(other);
      Swap(copy);
    }
    return *this;
  }
  // Moving keeps the nodes (the index points into them), so iterators follow the entries.
  KorArkOHMap(KorArkOHMap&& other) noexcept = default;
  KorArkOHMap& operator=(KorArkOHMap&& other) noexcept = default;
  ~KorArkOHMap() = default;

  int Size() const { return static_cast<int>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }

  // The value of `key`, or null when the map does not hold it.
  V* Find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &(*it)->second;
  }
  const V* Find(const K& key) const { return const_cast<KorArkOHMap*>(this)->Find(key); }
  bool Contains(const K& key) const { return index_.find(key) != index_.end(); }

  // Adds key -> value when the key is absent (true); otherwise leaves the entry as it is (false). Answers
  // the key's value either way.
  std::pair<V*, bool> Insert(const K& key, V value) {
    if (V* found = Find(key)) return {found, false};
    return {&Append(key, std::move(value)), true};
  }
  // Sets the value of `key`: a new entry at the end, or the old value replaced in its place.
  V& Put(const K& key, V value) {
    if (V* found = Find(key)) {
      *found = std::move(value);
      return *found;
    }
    return Append(key, std::move(value));
  }
  // The value of `key`, default-made at the end when the key is absent.
  V& operator[](const K& key) { return *Insert(key, V()).first; }

  // Removes the entry of `key`; false when there was none.
  bool Remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    iterator node = *it;
    index_.erase(it);
    entries_.erase(node);
    return true;
  }
  // Removes the entry at `position` and answers the entry after it. REQUIRES: position is an entry.
  iterator Erase(iterator position) {
    index_.erase(position);
    return entries_.erase(position);
  }
  void Clear() {
    index_.clear();
    entries_.clear();
  }
  void Swap(KorArkOHMap& other) noexcept {
    entries_.swap(other.entries_);
    index_.swap(other.index_);
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  // The index holds list iterators and looks them up by key (heterogeneous lookup).
  struct Hasher {
    using is_transparent = void;
    std::size_t operator()(const K& key) const { return Manager::Hash(key); }
    std::size_t operator()(const iterator& it) const { return Manager::Hash(it->first); }
  };
  struct Equal {
    using is_transparent = void;
    static const K& KeyOf(const K& key) { return key; }
    static const K& KeyOf(const iterator& it) { return it->first; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return static_cast<bool>(KeyOf(a) == KeyOf(b));
    }
  };

  V& Append(const K& key, V value) {
    entries_.emplace_back(key, std::move(value));
    iterator node = std::prev(entries_.end());
    index_.insert(node);
    return node->second;
  }

  std::list<Entry> entries_;
  std::unordered_set<iterator, Hasher, Equal> index_;
};
