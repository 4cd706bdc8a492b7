// KorSysTSHashMap<Traits>: the one definition behind the platform's hash maps, and the macro
// KorSysTSHashMap_Define that names an instance.
//
// A map is an array of buckets (ArrayListOfLinkedMapOfKeyVal), an entry count and the inverse of its load
// factor. A bucket (LinkedMapOfKeyVal) is a doubly linked list of nodes (Node_KV), each holding a copy of
// its key and the value; new nodes go to the tail, so a bucket keeps insertion order. Iterators visit the
// buckets in index order and each bucket from head to tail. When an insertion would need more buckets than
// the load factor allows, the map rebuilds its buckets for twice its entry count.
//
// Traits supplies:
//   using Key, Val;                                  the stored types (copyable)
//   static unsigned int HashOf(const Key&);          the key's hash (the map takes it modulo the buckets)
//   static bool Equal(const Key&, const Key&);       key equality
//   static constexpr bool kDeletableValues;          Val is void* to memory from ::operator new:
//                                                    offers Delete, DeleteAll, DeleteAllAndThis
//   static constexpr bool kComparableValues;         Val has operator== (same object):
//                                                    offers RemoveValues, operator==, operator!=
// What happens to a value on replacement, removal and destruction is what Val's own assignment and
// destructor do: nothing for a raw pointer, a reference released for a counting handle.
//
// No locking: a map is used by one thread at a time. Put may rebuild the buckets, which invalidates
// iterators and bucket references obtained before; a rebuild moves nodes, so pointers to keys and values
// stay valid until their entry is removed.
#pragma once

#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/KorSysTS/KorSysTSArrayListAbstractCtnr.h"
#include "platform/KorSysTS/KorSysTSLinkedAbstractCtnr.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorResult.h"

template <class Traits>
class KorSysTSHashMap {
 public:
  using Key = typename Traits::Key;
  using Val = typename Traits::Val;

  static constexpr int kDefaultLength = 12;
  static constexpr float kDefaultLoadFactor = 0.75f;

  // A bucket entry: its own copy of the key, and the value.
  struct Node_KV : KorSysTSLinkedNode<Node_KV> {
    Node_KV(const Key& k, const Val& v) : key(k), val(v) {}
    Key key;
    Val val;
  };

  // A bucket: nodes in insertion order.
  class LinkedMapOfKeyVal : public KorSysTSLinkedAbstractCtnr<Node_KV> {
   public:
    // The first node whose key equals `k`, or null.
    Node_KV* FindNode(const Key& k) {
      return const_cast<Node_KV*>(static_cast<const LinkedMapOfKeyVal*>(this)->FindNode(k));
    }
    const Node_KV* FindNode(const Key& k) const {
      for (const Node_KV* n = this->Head(); n; n = n->next)
        if (Traits::Equal(n->key, k)) return n;
      return nullptr;
    }
  };

  class ArrayListOfLinkedMapOfKeyVal : public KorSysTSArrayListAbstractCtnr<LinkedMapOfKeyVal> {};

  // The (key, value) pair as the iterators hand it out.
  struct Entry {
    Key key;
    Val val;
  };

  template <bool Const>
  class BasicIterator;
  using iterator = BasicIterator<false>;
  using const_iterator = BasicIterator<true>;

  // Default: length 12, load factor 0.75 (16 buckets).
  KorSysTSHashMap() : KorSysTSHashMap(kDefaultLength, kDefaultLoadFactor) {}
  KorSysTSHashMap(int length, float loadFactor) { Init(length, loadFactor); }
  // Copies the buckets as they are, the count and the load factor.
  KorSysTSHashMap(const KorSysTSHashMap& other) = default;
  // Sized for `length` (and `loadFactor`, else the other's), then filled with the other's entries.
  KorSysTSHashMap(const KorSysTSHashMap& other, int length)
      : KorSysTSHashMap(other, length, other.GetLoadFactor()) {}
  KorSysTSHashMap(const KorSysTSHashMap& other, int length, float loadFactor) {
    Init(length, loadFactor);
    Fill(other);
  }
  KorSysTSHashMap& operator=(const KorSysTSHashMap& other) {
    if (this != &other) {
      ArrayListOfLinkedMapOfKeyVal copy(other.buckets_);
      buckets_.swap(copy);
      count_ = other.count_;
      inverseLoadFactor_ = other.inverseLoadFactor_;
    }
    return *this;
  }
  virtual ~KorSysTSHashMap() = default;

  // Empties the map and gives it ceil(length / loadFactor) empty buckets. A length below 1 means 12; a load
  // factor outside 0.1..100 (or not a number) means 0.75.
  void Init(int length, float loadFactor) {
    if (length < 1) length = kDefaultLength;
    if (!(loadFactor >= 0.1 && loadFactor <= 100.0)) loadFactor = kDefaultLoadFactor;
    count_ = 0;
    inverseLoadFactor_ = 1.0f / loadFactor;
    const int buckets = GetMinimumTableLength(length);
    buckets_.RemoveAll();
    buckets_.SetCapacity(buckets);
    buckets_.AppendDefault(buckets);
  }

  // Inserts (k, v), or replaces the value of the entry whose key equals k. Answers S_OK when an entry was
  // added, S_FALSE when a value was replaced.
  HRESULT Put(const Key& k, const Val& v) {
    LinkedMapOfKeyVal& bucket = buckets_[Hash(k)];
    if (Node_KV* n = bucket.FindNode(k)) {
      n->val = v;
      return S_FALSE;
    }
    const int before = bucket.GetCount();
    bucket.PushBack(new Node_KV(k, v));
    if (bucket.GetCount() > before) {
      const int c = count_;
      if (GetMinimumTableLength(c + 1) > buckets_.GetCount()) ReHash(2 * c, GetLoadFactor());
      count_ = c + 1;
    }
    return S_OK;
  }
  // Put of every entry of `other`, in its iteration order.
  void Put(const KorSysTSHashMap& other) {
    for (auto it = other.cBegin(); !it.IsEnd(); it.Next()) Put(it.GetKey(), it.GetVal());
  }
  // Appends every entry of `other` to this map's buckets without rebuilding them, then takes the other's
  // count. REQUIRES: this map is empty (its count would not follow otherwise).
  void Fill(const KorSysTSHashMap& other) {
    if (&other == this) return;
    for (auto it = other.cBegin(); !it.IsEnd(); it.Next())
      buckets_[Hash(it.GetKey())].PushBack(new Node_KV(it.GetKey(), it.GetVal()));
    count_ = other.count_;
  }

  // S_OK with a copy of the value in `v`; E_FAIL when no key equals `k` (`v` untouched).
  HRESULT Get(const Key& k, Val& v) const {
    const Val* p = GetAsPtr(k);
    if (!p) return E_FAIL;
    v = *p;
    return S_OK;
  }
  // The stored value of `k`, or null. Valid until the entry is removed.
  Val* GetAsPtr(const Key& k) {
    Node_KV* n = buckets_[Hash(k)].FindNode(k);
    return n ? &n->val : nullptr;
  }
  const Val* GetAsPtr(const Key& k) const {
    const Node_KV* n = buckets_[Hash(k)].FindNode(k);
    return n ? &n->val : nullptr;
  }
  // 1 when an entry's key equals `k`, else 0.
  int Find(const Key& k) const { return GetAsPtr(k) ? 1 : 0; }

  // Removes the entry of `k` (its value is destroyed as Val destroys: a raw pointer is left alone).
  // Answers S_OK when an entry was removed, S_FALSE when there was none.
  HRESULT Remove(const Key& k) {
    LinkedMapOfKeyVal& bucket = buckets_[Hash(k)];
    Node_KV* n = bucket.FindNode(k);
    if (!n) return S_FALSE;
    RemoveNode(bucket, n);
    return S_OK;
  }

  // Frees the value's memory with the global deallocation function (no destructor runs), then removes the
  // entry. Answers as Remove. REQUIRES: every value is null or came from ::operator new.
  HRESULT Delete(const Key& k) requires Traits::kDeletableValues {
    LinkedMapOfKeyVal& bucket = buckets_[Hash(k)];
    Node_KV* n = bucket.FindNode(k);
    if (!n) return S_FALSE;
    ::operator delete(n->val);
    RemoveNode(bucket, n);
    return S_OK;
  }
  // Frees every value's memory and removes every entry; the buckets stay.
  void DeleteAll() requires Traits::kDeletableValues {
    for (int i = 0; i < buckets_.GetCount(); ++i) {
      LinkedMapOfKeyVal& bucket = buckets_[i];
      for (Node_KV* n = bucket.Head(); n; n = n->next) ::operator delete(n->val);
      bucket.RemoveAll();
    }
    count_ = 0;
  }
  // DeleteAll, then destroys this map. REQUIRES: the map was made with new.
  void DeleteAllAndThis() requires Traits::kDeletableValues {
    DeleteAll();
    delete this;
  }

  // Removes every entry whose value is the same object as `v` (each value destroyed as Val destroys);
  // answers how many were removed.
  int RemoveValues(const Val& v) requires Traits::kComparableValues {
    const Val target = v;  // `v` may live in a node that goes
    int removed = 0;
    for (int i = 0; i < buckets_.GetCount(); ++i) {
      LinkedMapOfKeyVal& bucket = buckets_[i];
      for (Node_KV* n = bucket.Head(); n;) {
        Node_KV* next = n->next;
        if (n->val == target) {
          RemoveNode(bucket, n);
          ++removed;
        }
        n = next;
      }
    }
    return removed;
  }
  // Equal when both hold as many entries and every key of this map is in the other with the same value.
  bool operator==(const KorSysTSHashMap& other) const requires Traits::kComparableValues {
    if (count_ != other.count_) return false;
    for (auto it = cBegin(); !it.IsEnd(); it.Next()) {
      const Val* theirs = other.GetAsPtr(it.GetKey());
      if (!theirs || !(*theirs == it.GetVal())) return false;
    }
    return true;
  }
  bool operator!=(const KorSysTSHashMap& other) const requires Traits::kComparableValues {
    return !(*this == other);
  }

  // Destroys every bucket (values destroyed as Val destroys) and runs Init(length, loadFactor).
  void Clear(int length = kDefaultLength, float loadFactor = kDefaultLoadFactor) {
    buckets_.RemoveAll();
    Init(length, loadFactor);
  }
  // Rebuilds the buckets for `length` and `loadFactor`, keeping every entry; entries that share a new
  // bucket keep their relative order. Nodes move; keys and values are not copied.
  void ReHash(int length, float loadFactor) {
    KorSysTSHashMap rebuilt(length, loadFactor);
    for (int i = 0; i < buckets_.GetCount(); ++i) {
      LinkedMapOfKeyVal& bucket = buckets_[i];
      while (auto node = bucket.PopFront()) {
        const int target = rebuilt.Hash(node->key);
        rebuilt.buckets_[target].PushBack(node.release());
      }
    }
    buckets_.swap(rebuilt.buckets_);
    inverseLoadFactor_ = rebuilt.inverseLoadFactor_;
  }

  // The bucket index of `k`: its hash modulo the number of buckets.
  int Hash(const Key& k) const {
    return static_cast<int>(Traits::HashOf(k) % static_cast<unsigned int>(buckets_.GetCount()));
  }
  LinkedMapOfKeyVal& GetLinkedMap(const Key& k) { return buckets_[Hash(k)]; }
  const LinkedMapOfKeyVal& GetLinkedMap(const Key& k) const { return buckets_[Hash(k)]; }
  const ArrayListOfLinkedMapOfKeyVal& GetArrayList() const { return buckets_; }

  // Buckets needed for n entries: ceil(n / load factor), the product taken in single precision.
  int GetMinimumTableLength(int n) const {
    const double needed = std::ceil(static_cast<double>(static_cast<float>(n) * inverseLoadFactor_));
    KOR_ASSERT(needed <= 1e9, "hash map table length within range");
    return static_cast<int>(needed);
  }

  int GetLength() const { return count_; }
  int IsEmpty() const { return count_ == 0 ? 1 : 0; }
  int GetTableLength() const { return buckets_.GetCount(); }
  float GetInverseLoadFactor() const { return inverseLoadFactor_; }
  float GetLoadFactor() const { return 1.0f / inverseLoadFactor_; }

  iterator Begin() { return iterator(&buckets_); }
  const_iterator cBegin() const { return const_iterator(&buckets_); }

 private:
  // Removes `n` from `bucket`; the map's count follows the bucket's.
  void RemoveNode(LinkedMapOfKeyVal& bucket, Node_KV* n) {
    count_ -= bucket.GetCount();
    bucket.Remove(n);
    count_ += bucket.GetCount();
  }

  ArrayListOfLinkedMapOfKeyVal buckets_;
  int count_ = 0;
  float inverseLoadFactor_ = 1.0f / kDefaultLoadFactor;
};

// Iterators: buckets in index order, each from head to tail. `Const` gives the read-only form.
template <class Traits>
template <bool Const>
class KorSysTSHashMap<Traits>::BasicIterator {
  using Buckets = std::conditional_t<Const, const ArrayListOfLinkedMapOfKeyVal, ArrayListOfLinkedMapOfKeyVal>;
  using NodePtr = std::conditional_t<Const, const Node_KV*, Node_KV*>;
  using ValRef = std::conditional_t<Const, const Val&, Val&>;
  using ValPtr = std::conditional_t<Const, const Val*, Val*>;

 public:
  // An iterator that is at its end.
  BasicIterator() = default;
  // Positioned on the first entry of `buckets` (at the end when there is none).
  explicit BasicIterator(Buckets* buckets) : buckets_(buckets), index_(-1) { SeekFromBucket(0); }
  BasicIterator(const BasicIterator&) = default;
  BasicIterator& operator=(const BasicIterator&) = default;
  virtual ~BasicIterator() = default;

  int IsEnd() const { return node_ ? 0 : 1; }
  // Moves to the following entry: S_OK when there is one, E_FAIL once past the end.
  HRESULT Next() {
    if (!node_) return E_FAIL;
    if (node_->next) {
      node_ = node_->next;
      return S_OK;
    }
    SeekFromBucket(index_ + 1);
    return node_ ? S_OK : E_FAIL;
  }

  // The current entry's key and value. REQUIRES: not at the end.
  const Key& GetKey() const { return Current()->key; }
  ValRef GetVal() const { return Current()->val; }
  // S_OK with a copy of the current entry; E_FAIL at the end (`out` untouched).
  HRESULT Get(Entry& out) const {
    if (!node_) return E_FAIL;
    out.key = node_->key;
    out.val = node_->val;
    return S_OK;
  }
  // Pointers to the current key and value, null at the end.
  const Key* GetKeyAsPtr() const { return node_ ? &node_->key : nullptr; }
  ValPtr GetValAsPtr() const { return node_ ? &node_->val : nullptr; }

  // The current item, then a move to the following entry. REQUIRES (key, value forms): not at the end.
  const Key& GetKeyGoToNext() {
    NodePtr n = Current();
    Next();
    return n->key;
  }
  ValRef GetValGoToNext() {
    NodePtr n = Current();
    Next();
    return n->val;
  }
  HRESULT GetGoToNext(Entry& out) {
    const HRESULT hr = Get(out);
    Next();
    return hr;
  }

  // Replaces the current entry's value. REQUIRES: not at the end.
  void SetVal(const Val& v) requires(!Const) { Current()->val = v; }

 private:
  NodePtr Current() const {
    KOR_ASSERT(node_ != nullptr, "hash map iterator on an entry");
    return node_;
  }
  // Positions on the head of the first non-empty bucket at or after `from`, or at the end.
  void SeekFromBucket(int from) {
    node_ = nullptr;
    for (index_ = from; index_ < buckets_->GetCount(); ++index_) {
      if ((node_ = (*buckets_)[index_].Head())) return;
    }
  }

  Buckets* buckets_ = nullptr;
  int index_ = 0;
  NodePtr node_ = nullptr;
};

// Names an instance: class MapName, with every constructor of KorSysTSHashMap<Traits>.
#define KorSysTSHashMap_Define(MapName, Traits)     \
  class MapName : public KorSysTSHashMap<Traits> {  \
   public:                                          \
    using KorSysTSHashMap<Traits>::KorSysTSHashMap; \
  }
