// KorSysSimpleHashTable: a hash table of untyped records, keyed by what two callbacks make of them.
// The hash callback answers a record's hash; the compare callback answers non-zero (1) when two records
// are equal and 0 otherwise. Lookups take a probe record, built by the caller to compare equal to the
// wanted one. The table never owns its records: removing a record or clearing the table frees nothing.
//
// Records are kept in insertion order; positions count from 0 in that order, and removing a record
// moves every later record down by one position. The bucket array doubles whenever the table holds
// more than twice as many records as buckets. Insert and Locate take constant time on average; Remove
// is linear in the number of records (it keeps the order). Not thread-safe: callers lock.
#pragma once

#include <vector>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorSysSimpleHashTable {
 public:
  using HashFunction = unsigned int (*)(void* record);
  using CompareFunction = int (*)(void* a, void* b);

  // REQUIRES: hash and compare are not null. A bucket count below 1 counts as 1.
  KorSysSimpleHashTable(int buckets, HashFunction hash, CompareFunction compare);
  KorSysSimpleHashTable(const KorSysSimpleHashTable&) = delete;
  KorSysSimpleHashTable& operator=(const KorSysSimpleHashTable&) = delete;
  ~KorSysSimpleHashTable();

  // S_OK: `record` is added at the last position. E_FAIL: the table already holds a record equal to
  // it (the table is unchanged). E_INVALIDARG: `record` is null.
  HRESULT Insert(void* record);
  // The held record equal to `probe`, or null.
  void* Locate(void* probe) const;
  // Takes the record equal to `probe` out of the table and answers it (the caller decides its fate),
  // or answers null when there is none.
  void* Remove(void* probe);
  int Size() const { return static_cast<int>(order_.size()); }
  // The record at `position` (from 0, insertion order), or null when position is not below Size().
  void* operator[](int position) const;
  // Takes every record out (frees none of them). The bucket count is kept.
  void Clear();
  int BucketCount() const { return static_cast<int>(buckets_.size()); }

 private:
  struct Node {
    void* record;
    unsigned int hash;
    int position;
  };
  std::vector<Node*>& BucketOf(unsigned int hash) { return buckets_[hash % buckets_.size()]; }
  const std::vector<Node*>& BucketOf(unsigned int hash) const { return buckets_[hash % buckets_.size()]; }
  Node* Find(void* probe, unsigned int hash) const;
  void Grow();

  HashFunction hash_;
  CompareFunction compare_;
  std::vector<std::vector<Node*>> buckets_;
  std::vector<Node*> order_;
};
