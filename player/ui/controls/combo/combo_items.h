// The items of a combo box: texts and their 32-bit data side by side, always of one length,
// with the list operations both combo boxes answer by (CB_ERR for an index outside the items,
// -2 when memory runs out).
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/user/controls.h"

inline constexpr int kComboErrSpace = -2;

class ComboItems {
 public:
  int Insert(int index, const WCHAR* text);
  int Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(texts_.size()); }
  bool Has(int index) const { return index >= 0 && index < Count(); }
  const CString& Text(int index) const { return texts_[static_cast<size_t>(index)]; }
  int GetText(int index, CString& text) const;
  DWORD GetData(int index) const;
  int SetData(int index, DWORD data);
  int FindExact(int start, const WCHAR* text) const;
  // The first item whose text begins with `prefix` in either case, -1 for none.
  int FindPrefixNoCase(const CString& prefix) const;
  int Resize(int count);
  const std::vector<CString>* Texts() const { return &texts_; }

 private:
  std::vector<CString> texts_;
  std::vector<DWORD> data_;
};
