// CArray and the typed arrays (CPtrArray, CObArray, CStringArray) over std::vector.
// An index out of range throws std::out_of_range instead of reading past the end.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/win32/types.h"

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return items_.empty(); }
  // growBy is accepted for compatibility; the vector grows on its own.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    items_.resize(static_cast<size_t>(newSize < 0 ? 0 : newSize));
  }
  void RemoveAll() { items_.clear(); }
  void FreeExtra() { items_.shrink_to_fit(); }

  const TYPE& GetAt(INT_PTR index) const { return items_.at(static_cast<size_t>(index)); }
  TYPE& GetAt(INT_PTR index) { return items_.at(static_cast<size_t>(index)); }
  void SetAt(INT_PTR index, ARG_TYPE element) { items_.at(static_cast<size_t>(index)) = element; }
  TYPE& ElementAt(INT_PTR index) { return items_.at(static_cast<size_t>(index)); }
  const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
  TYPE& operator[](INT_PTR index) { return GetAt(index); }
  TYPE* GetData() { return items_.data(); }
  const TYPE* GetData() const { return items_.data(); }

  // Grows the array when the index is past the end.
  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    if (index >= GetSize()) SetSize(index + 1);
    SetAt(index, element);
  }
  INT_PTR Add(ARG_TYPE element) {
    items_.push_back(element);
    return GetUpperBound();
  }
  INT_PTR Append(const CArray& other) {
    INT_PTR first = GetSize();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return first;
  }
  void Copy(const CArray& other) { items_ = other.items_; }
  // An index past the end grows the array first.
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    if (count <= 0 || index < 0) return;
    if (index > GetSize()) SetSize(index);
    items_.insert(items_.begin() + index, static_cast<size_t>(count), element);
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count <= 0 || index >= GetSize()) return;
    INT_PTR last = std::min(index + count, GetSize());
    items_.erase(items_.begin() + index, items_.begin() + last);
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  std::vector<TYPE> items_;
};

class CPtrArray : public CArray<void*, void*> {};

// Holds pointers it does not own.
class CObArray : public CArray<CObject*, CObject*> {
 public:
  // Count, then each object in the object record form.
  void Serialize(CArchive& ar) override;
};

class CStringArray : public CArray<CString, const WCHAR*> {
 public:
  void Serialize(CArchive& ar) override;
};

CORVEXA_EXPORT_END
