// CTabCtrl over the window system's tab control.
#include "platform/mfc/ui/ctabctrl.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // The class must be registered before a window can be created by its name.
  RegisterTabControl();
  return CWnd::Create(WC_TABCONTROL, u"", style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int index, LPCWSTR text) {
  TCITEMW item{};
  // Only the text is marked valid, so the item's other fields are ignored.
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(text);
  return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CSize CTabCtrl::SetItemSize(CSize size) {
  // Packs width and height into 16 bits each: 80 by 24 becomes 0x00180050. The old size comes back
  // packed the same way and is split below.
  const LRESULT old = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
  return CSize(LOWORD(old), HIWORD(old));
}
