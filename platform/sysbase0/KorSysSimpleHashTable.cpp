/*
 * Reaches each record through one heap-allocated Node that sits both in a bucket chosen by hash
 * and in order_, which keeps insertion order. Insert, Remove and Clear update both places
 * together, so neither is left pointing at a deleted node. The hash is stored at insertion; a
 * record must not change in a way that alters its hash or equality while the table holds it.
 */
#include "platform/sysbase0/KorSysSimpleHashTable.h"

#include <algorithm>

#include "platform/sysbase0/KorFatal.h"

KorSysSimpleHashTable::KorSysSimpleHashTable(int buckets, HashFunction hash, CompareFunction compare)
    : hash_(hash), compare_(compare), buckets_(static_cast<std::size_t>(buckets < 1 ? 1 : buckets)) {
  KOR_ASSERT(hash != nullptr && compare != nullptr, "KorSysSimpleHashTable needs hash and compare functions");
}

KorSysSimpleHashTable::~KorSysSimpleHashTable() {
  Clear();
}

KorSysSimpleHashTable::Node* KorSysSimpleHashTable::Find(void* probe, unsigned int hash) const {
  for (Node* node : BucketOf(hash)) {
    // Comparing the stored hash first spares the callback for records that merely share a bucket,
    // so records that compare equal must also hash equal.
    if (node->hash == hash && compare_(node->record, probe) != 0) return node;
  }
  return nullptr;
}

HRESULT KorSysSimpleHashTable::Insert(void* record) {
  if (record == nullptr) return E_INVALIDARG;
  unsigned int hash = hash_(record);
  if (Find(record, hash) != nullptr) return E_FAIL;
  Node* node = new Node{record, hash, Size()};
  order_.push_back(node);
  BucketOf(hash).push_back(node);
  // With 4 buckets, the ninth record triggers growth to 8.
  if (order_.size() > 2 * buckets_.size()) Grow();
  return S_OK;
}

void* KorSysSimpleHashTable::Locate(void* probe) const {
  if (probe == nullptr) return nullptr;
  Node* node = Find(probe, hash_(probe));
  return node == nullptr ? nullptr : node->record;
}

void* KorSysSimpleHashTable::Remove(void* probe) {
  if (probe == nullptr) return nullptr;
  unsigned int hash = hash_(probe);
  Node* node = Find(probe, hash);
  if (node == nullptr) return nullptr;
  std::vector<Node*>& bucket = BucketOf(hash);
  bucket.erase(std::find(bucket.begin(), bucket.end(), node));
  order_.erase(order_.begin() + node->position);
  // Renumbers the nodes that moved down: removing position 1 of four records updates indexes 1 and
  // 2.
  for (std::size_t i = static_cast<std::size_t>(node->position); i < order_.size(); ++i) {
    order_[i]->position = static_cast<int>(i);
  }
  void* record = node->record;
  delete node;
  return record;
}

void* KorSysSimpleHashTable::operator[](int position) const {
  if (position < 0 || position >= Size()) return nullptr;
  return order_[static_cast<std::size_t>(position)]->record;
}

void KorSysSimpleHashTable::Clear() {
  for (Node* node : order_) delete node;
  order_.clear();
  for (auto& bucket : buckets_) bucket.clear();
}

void KorSysSimpleHashTable::Grow() {
  std::vector<std::vector<Node*>> grown(buckets_.size() * 2);
  // The stored hash places each node again without calling the hash callback: hash 13 moves from
  // bucket 1 of 4 to bucket 5 of 8.
  for (Node* node : order_) grown[node->hash % grown.size()].push_back(node);
  buckets_.swap(grown);
}
