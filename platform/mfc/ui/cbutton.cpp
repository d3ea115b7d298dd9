/*
 * Registers the standard controls before creating the window, and turns a reflected WM_DRAWITEM
 * into a DrawItem call with a TRUE result; other messages stay unhandled.
 */
#include "platform/mfc/ui/cbutton.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  RegisterStandardControls();
  return CreateEx(0, WC_BUTTON, caption, style, rect, parent, id);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return FALSE;
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (result != nullptr) *result = TRUE;
  return TRUE;
}
