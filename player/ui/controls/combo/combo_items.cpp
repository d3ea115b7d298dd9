/*
 * Keeps a combo box's strings and one 32-bit value per string in two parallel vectors, so a single
 * index names both. Each change is applied to both vectors, and running out of memory is answered
 * with an error code or the old count after the vectors are brought back to equal lengths. Lookups
 * check the index first and leave the caller's text untouched when it is out of range.
 */
#include "player/ui/controls/combo/combo_items.h"

#include <algorithm>
#include <new>

#include "platform/win32/debug.h"

namespace {

void ReportOutOfMemory() { OutputDebugStringW(u"combo box: out of memory, the items stay as they were\n"); }

}  // namespace

int ComboItems::Insert(int index, const WCHAR* text) {
  // Out-of-range positions append: with 3 items, both -5 and 9 insert at 3.
  if (index < 0 || index > Count()) index = Count();
  const auto at = static_cast<std::ptrdiff_t>(index);
  try {
    texts_.insert(texts_.begin() + at, CString(text));
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
    return kComboErrSpace;
  }
  try {
    data_.insert(data_.begin() + at, 0);
  } catch (const std::bad_alloc&) {
    // Texts and data keep the same length.
    texts_.erase(texts_.begin() + at);
    ReportOutOfMemory();
    return kComboErrSpace;
  }
  return index;
}

int ComboItems::Delete(int index) {
  if (!Has(index)) return CB_ERR;
  texts_.erase(texts_.begin() + index);
  data_.erase(data_.begin() + index);
  return Count();
}

void ComboItems::Clear() {
  texts_.clear();
  data_.clear();
}

int ComboItems::GetText(int index, CString& text) const {
  if (!Has(index)) return CB_ERR;
  text = Text(index);
  return text.GetLength();
}

DWORD ComboItems::GetData(int index) const {
  if (!Has(index)) return static_cast<DWORD>(CB_ERR);
  return data_[static_cast<size_t>(index)];
}

int ComboItems::SetData(int index, DWORD data) {
  if (!Has(index)) return CB_ERR;
  data_[static_cast<size_t>(index)] = data;
  return 0;
}

int ComboItems::FindExact(int start, const WCHAR* text) const {
  // The search starts after `start`, so -1 covers the whole list, and it does not wrap around.
  for (int i = std::max(start + 1, 0); i < Count(); ++i) {
    if (Text(i).Compare(text) == 0) return i;
  }
  return CB_ERR;
}

int ComboItems::FindPrefixNoCase(const CString& prefix) const {
  CString wanted = prefix;
  wanted.MakeUpper();
  for (int i = 0; i < Count(); ++i) {
    // An item shorter than the prefix gives its whole text here; an empty prefix matches item 0 if
    // there is one.
    CString head = Text(i).Left(wanted.GetLength());
    head.MakeUpper();
    if (head.Compare(wanted.GetString()) == 0) return i;
  }
  return -1;
}

int ComboItems::Resize(int count) {
  const int old = Count();
  if (count < 0) return old;
  try {
    // Reserving for both before resizing either means a failed reserve leaves both lengths
    // unchanged.
    texts_.reserve(static_cast<size_t>(count));
    data_.reserve(static_cast<size_t>(count));
    texts_.resize(static_cast<size_t>(count));
    data_.resize(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    texts_.resize(static_cast<size_t>(std::min(old, static_cast<int>(texts_.size()))));
    data_.resize(texts_.size(), 0);
    ReportOutOfMemory();
    return old;
  }
  return count;
}
