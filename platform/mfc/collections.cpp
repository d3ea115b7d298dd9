/*
 * Writes an object list and two arrays to a CArchive and reads them back: the element count goes
 * first, then the elements in order, so the two branches of each method must keep the same
 * sequence.
 */
#include "platform/mfc/archive.h"
#include "platform/mfc/array.h"
#include "platform/mfc/list.h"

void CObList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetCount()));
    for (POSITION pos = GetHeadPosition(); pos;) ar << GetNext(pos);
  } else {
    DWORD_PTR count = ar.ReadCount();
    for (DWORD_PTR i = 0; i < count; ++i) {
      CObject* object = nullptr;
      ar >> object;
      AddTail(object);
    }
  }
}

void CObArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
    for (CObject* object : items_) ar << object;
  } else {
    DWORD_PTR count = ar.ReadCount();
    for (DWORD_PTR i = 0; i < count; ++i) {
      CObject* object = nullptr;
      ar >> object;
      Add(object);
    }
  }
}

void CStringArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
    for (const CString& text : items_) ar << text;
  } else {
    DWORD_PTR count = ar.ReadCount();
    // Cleared only once the count has been read, so a ReadCount that throws leaves the old strings
    // in place.
    items_.clear();
    for (DWORD_PTR i = 0; i < count; ++i) {
      CString text;
      ar >> text;
      items_.push_back(std::move(text));
    }
  }
}
