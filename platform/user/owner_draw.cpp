// Owner-drawn buttons: the parent draws them in answer to WM_DRAWITEM, whole on a paint, and
// at once when the pushed or focus state changes (only that change named in the action).
#include "platform/user/control_state.h"
#include "platform/user/controls.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace user {

bool IsOwnerDrawButton(HWND hwnd) {
  return (static_cast<UINT>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW;
}

void DrawOwnerButton(HWND hwnd, HDC dc, UINT action, const ControlState& s) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr || dc == nullptr) return;
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  item.itemAction = action;
  item.itemState = (s.pushed ? ODS_SELECTED : 0u) | (s.focused ? ODS_FOCUS : 0u) |
                   (IsWindowEnabled(hwnd) ? 0u : ODS_DISABLED);
  item.hwndItem = hwnd;
  item.hDC = dc;
  GetClientRect(hwnd, &item.rcItem);
  SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID), reinterpret_cast<LPARAM>(&item));
}

void RedrawOwnerButton(HWND hwnd, UINT action, const ControlState& s) {
  HDC dc = GetDC(hwnd);
  DrawOwnerButton(hwnd, dc, action, s);
  if (dc != nullptr) ReleaseDC(hwnd, dc);
}

}  // namespace user
