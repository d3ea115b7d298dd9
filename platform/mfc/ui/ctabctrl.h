// CTabCtrl: the framework's wrapper of the tab control (platform/user/tab_control.h).
#pragma once

#include "platform/win32/export.h"
// Gives the tab control typed methods in place of raw messages. Nothing is cached here: each
// inline call sends a TCM_ message and casts the answer, so the window must exist first, and tabs
// are addressed by zero-based index.
CORVEXA_EXPORT_BEGIN

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/tab_control.h"

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  LONG InsertItem(int index, LPCWSTR text);
  // The caller sets item->mask to choose the fields, and supplies a buffer and its size when
  // asking for text.
  BOOL GetItem(int index, TCITEMW* item) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, TCITEMW* item) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  // Gives -1 when no tab is selected.
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previously selected index, or -1 if there was none.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
  BOOL GetItemRect(int index, RECT* rect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // Reads the point in hit, writes its flags, and returns the tab index or -1.
  int HitTest(TCHITTESTINFO* hit) const {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(hit)));
  }
  CSize SetItemSize(CSize size);
  // Converts in place: TRUE turns a display area into the window rectangle around it, FALSE does
  // the reverse.
  void AdjustRect(BOOL larger, RECT* rect) {
    SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
  }
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }

  // Draws one tab of an owner-drawn control; the framework's own does nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
};

CORVEXA_EXPORT_END
