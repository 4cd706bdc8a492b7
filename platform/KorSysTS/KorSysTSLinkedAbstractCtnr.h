// KorSysTSLinkedAbstractCtnr<Node>: a doubly linked list that owns its nodes, with a head, a tail and a
// count. It is the base of ordered containers such as the buckets of the hash maps.
//
// Node is any class derived from KorSysTSLinkedNode<Node>; the list links it through the `prev` and `next`
// members it inherits. Nodes handed to the list are owned by it (deleted with it or on removal); nodes
// handed back by PopFront, PopBack and Unlink belong to the caller. Positions count from 0.
// No locking: one thread at a time.
#pragma once

#include <memory>
#include <utility>

#include "platform/sysbase0/KorFatal.h"

template <class Node>
struct KorSysTSLinkedNode {
  Node* prev = nullptr;
  Node* next = nullptr;
};

template <class Node>
class KorSysTSLinkedAbstractCtnr {
 public:
  KorSysTSLinkedAbstractCtnr() = default;
  // Copies every node (Node's copy constructor) in order.
  KorSysTSLinkedAbstractCtnr(const KorSysTSLinkedAbstractCtnr& other) {
    for (const Node* n = other.head_; n; n = n->next) PushBack(new Node(*n));
  }
  KorSysTSLinkedAbstractCtnr(KorSysTSLinkedAbstractCtnr&& other) noexcept { swap(other); }
  KorSysTSLinkedAbstractCtnr& operator=(const KorSysTSLinkedAbstractCtnr& other) {
    if (this != &other) {
      KorSysTSLinkedAbstractCtnr copy(other);
      swap(copy);
    }
    return *this;
  }
  KorSysTSLinkedAbstractCtnr& operator=(KorSysTSLinkedAbstractCtnr&& other) noexcept {
    KorSysTSLinkedAbstractCtnr moved(std::move(other));
    swap(moved);
    return *this;
  }
  virtual ~KorSysTSLinkedAbstractCtnr() { RemoveAll(); }

  int GetCount() const { return count_; }
  int IsEmpty() const { return count_ == 0 ? 1 : 0; }
  Node* Head() { return head_; }
  const Node* Head() const { return head_; }
  Node* Tail() { return tail_; }
  const Node* Tail() const { return tail_; }

  // Takes ownership of `node` (not linked elsewhere) and links it at the tail / at the head.
  void PushBack(Node* node) { LinkBefore(node, nullptr); }
  void PushFront(Node* node) { LinkBefore(node, head_); }
  // Links `node` so that it ends at position `index`. REQUIRES: 0 <= index <= GetCount().
  void InsertAt(int index, Node* node) {
    KOR_ASSERT(index >= 0 && index <= count_, "list insertion position within 0..count");
    LinkBefore(node, index == count_ ? nullptr : GetAt(index));
  }

  // Unlinks the head / the tail and hands it to the caller; null when the list is empty.
  std::unique_ptr<Node> PopFront() { return head_ ? Unlink(head_) : nullptr; }
  std::unique_ptr<Node> PopBack() { return tail_ ? Unlink(tail_) : nullptr; }

  // The node at `index`, or null when the index is outside 0..GetCount()-1.
  Node* GetAt(int index) {
    return const_cast<Node*>(static_cast<const KorSysTSLinkedAbstractCtnr*>(this)->GetAt(index));
  }
  const Node* GetAt(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    const Node* n = head_;
    while (index-- > 0) n = n->next;
    return n;
  }

  // Unlinks `node` and hands it to the caller. REQUIRES: `node` is linked in this list.
  std::unique_ptr<Node> Unlink(Node* node) {
    (node->prev ? node->prev->next : head_) = node->next;
    (node->next ? node->next->prev : tail_) = node->prev;
    node->prev = node->next = nullptr;
    --count_;
    return std::unique_ptr<Node>(node);
  }
  // Unlinks and deletes `node`. REQUIRES: `node` is linked in this list.
  void Remove(Node* node) { Unlink(node); }
  // Deletes the node at `index`; answers 0 when there is none.
  int RemoveAt(int index) {
    Node* n = GetAt(index);
    if (n) Remove(n);
    return n ? 1 : 0;
  }
  // Deletes up to `count` nodes from position `index` on; answers how many were deleted.
  int RemoveRange(int index, int count) {
    Node* n = GetAt(index);
    int removed = 0;
    for (; n && removed < count; ++removed) {
      Node* next = n->next;
      Remove(n);
      n = next;
    }
    return removed;
  }
  // Deletes every node.
  void RemoveAll() {
    while (head_) Remove(head_);
  }

  void swap(KorSysTSLinkedAbstractCtnr& other) noexcept {
    std::swap(head_, other.head_);
    std::swap(tail_, other.tail_);
    std::swap(count_, other.count_);
  }

 private:
  // Links `node` before `before` (null: at the tail).
  void LinkBefore(Node* node, Node* before) {
    node->next = before;
    node->prev = before ? before->prev : tail_;
    (node->prev ? node->prev->next : head_) = node;
    (before ? before->prev : tail_) = node;
    ++count_;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int count_ = 0;
};
