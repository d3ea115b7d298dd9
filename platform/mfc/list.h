// CList and the typed lists (CPtrList, CObList): a doubly linked list walked with POSITION.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <utility>

#include "platform/mfc/object.h"
#include "platform/win32/types.h"

struct __POSITION {};
using POSITION = __POSITION*;

// Every element lives in its own heap node, and a POSITION is that node's address in disguise. It
// therefore survives inserts and the removal of other nodes, but dangles once its own node is
// removed. Link and Unlink do all the changes to head_, tail_ and count_, which keeps them in
// step: both ends are null exactly when the count is 0.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* next;
    Node* prev;
    TYPE data;
  };

 public:
  CList() = default;
  ~CList() override { RemoveAll(); }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

  // The head and tail must exist (as in the framework); an empty list is a caller error.
  TYPE& GetHead() { return head_->data; }
  const TYPE& GetHead() const { return head_->data; }
  TYPE& GetTail() { return tail_->data; }
  const TYPE& GetTail() const { return tail_->data; }
  TYPE RemoveHead() {
    // The value is moved out first, because Unlink deletes the node that holds it.
    TYPE value = std::move(head_->data);
    Unlink(head_);
    return value;
  }
  TYPE RemoveTail() {
    TYPE value = std::move(tail_->data);
    Unlink(tail_);
    return value;
  }

  // On an empty list the head position is null, which InsertBefore accepts, so the first element
  // needs no special case.
  POSITION AddHead(ARG_TYPE element) { return InsertBefore(GetHeadPosition(), element); }
  POSITION AddTail(ARG_TYPE element) { return InsertAfter(GetTailPosition(), element); }
  void AddHead(const CList* other) {
    // Walks the other list backwards so that its order survives: putting 1, 2 in front of 3 adds
    // 2, then 1, and gives 1, 2, 3.
    for (POSITION pos = other->GetTailPosition(); pos;) AddHead(other->GetPrev(pos));
  }
  void AddTail(const CList* other) {
    for (POSITION pos = other->GetHeadPosition(); pos;) AddTail(other->GetNext(pos));
  }
  // Frees the nodes and destroys the stored values; objects behind stored pointers are not
  // deleted.
  void RemoveAll() {
    while (head_) Unlink(head_);
  }

  POSITION GetHeadPosition() const { return ToPosition(head_); }
  POSITION GetTailPosition() const { return ToPosition(tail_); }
  // Returns the element at pos and moves pos to the next one (null after the tail).
  TYPE& GetNext(POSITION& pos) {
    // The position must not be null, as it is dereferenced at once. Since pos moves on before the
    // element is returned, a caller that kept the old position may remove that node and carry on
    // walking.
    Node* node = ToNode(pos);
    pos = ToPosition(node->next);
    return node->data;
  }
  const TYPE& GetNext(POSITION& pos) const {
    Node* node = ToNode(pos);
    pos = ToPosition(node->next);
    return node->data;
  }
  TYPE& GetPrev(POSITION& pos) {
    Node* node = ToNode(pos);
    pos = ToPosition(node->prev);
    return node->data;
  }
  const TYPE& GetPrev(POSITION& pos) const {
    Node* node = ToNode(pos);
    pos = ToPosition(node->prev);
    return node->data;
  }
  TYPE& GetAt(POSITION pos) { return ToNode(pos)->data; }
  const TYPE& GetAt(POSITION pos) const { return ToNode(pos)->data; }
  void SetAt(POSITION pos, ARG_TYPE element) { ToNode(pos)->data = element; }
  // The position is dead afterwards; fetch the next one before removing.
  void RemoveAt(POSITION pos) { Unlink(ToNode(pos)); }

  // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION pos, ARG_TYPE element) {
    // With a null position the new node goes before the head; next stays null only when the list
    // is empty.
    Node* next = pos ? ToNode(pos) : head_;
    // The new node gets its own links here, and Link then makes the neighbours point to it.
    // Inserting X before 2 in 1, 2 gives X the links prev 1 and next 2.
    Node* node = new Node{next, next ? next->prev : nullptr, element};
    Link(node);
    return ToPosition(node);
  }
  POSITION InsertAfter(POSITION pos, ARG_TYPE element) {
    Node* prev = pos ? ToNode(pos) : tail_;
    Node* node = new Node{prev ? prev->next : nullptr, prev, element};
    Link(node);
    return ToPosition(node);
  }

  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    // The search starts behind startAfter, so passing the last hit back finds the next equal
    // element. It walks node by node and compares with ==.
    for (Node* node = startAfter ? ToNode(startAfter)->next : head_; node; node = node->next) {
      if (node->data == value) return ToPosition(node);
    }
    return nullptr;
  }
  // Null when the index is out of range.
  POSITION FindIndex(INT_PTR index) const {
    // Valid indexes run from 0 to count_ - 1; this check keeps the walk below from running off the
    // tail.
    if (index < 0 || index >= count_) return nullptr;
    Node* node = head_;
    while (index-- > 0) node = node->next;
    return ToPosition(node);
  }

 private:
  // The struct behind POSITION is empty and serves only as a distinct pointer type; cast back
  // before use.
  static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
  static Node* ToNode(POSITION pos) { return reinterpret_cast<Node*>(pos); }

  // Expects the node's own links to be set already. A missing neighbour means the node is the new
  // head or tail, and in an empty list it becomes both.
  void Link(Node* node) {
    if (node->prev) {
      node->prev->next = node;
    } else {
      head_ = node;
    }
    if (node->next) {
      node->next->prev = node;
    } else {
      tail_ = node;
    }
    ++count_;
  }
  void Unlink(Node* node) {
    if (node->prev) {
      node->prev->next = node->next;
    } else {
      head_ = node->next;
    }
    if (node->next) {
      node->next->prev = node->prev;
    } else {
      tail_ = node->prev;
    }
    --count_;
    // Comes last, because the node's links are read up to this point.
    delete node;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

class CPtrList : public CList<void*, void*> {};

// Holds pointers it does not own.
class CObList : public CList<CObject*, CObject*> {
 public:
  // Count, then each object in the object record form.
  void Serialize(CArchive& ar) override;
};

CORVEXA_EXPORT_END
