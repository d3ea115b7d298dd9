/*
 * Paints the window text at design size and passes keyboard messages to the parent, so a label
 * does not swallow them. Create hands countedWindow_ to the shared window class object and
 * WM_DESTROY hands it back, so the two calls must stay paired.
 */
#include "player/ui/controls/basic/label.h"

#include "player/ui/controls/shared_window_class.h"

IMPLEMENT_DYNAMIC(CLabel, CCommonControl)

namespace {

SharedWindowClass& Class() {
  static SharedWindowClass c(u"LabelEx", CS_VREDRAW | CS_HREDRAW | CS_PARENTDC);
  return c;
}

constexpr COLORREF kTextEnabled = 0xFFFFFF;
constexpr COLORREF kTextDisabled = 0x8A8A8A;

}  // namespace

CLabel::CLabel() : CCommonControl(WM_CTLCOLORSTATIC) {}

CLabel::~CLabel() { Class().UnregisterIfPending(); }

int CLabel::LiveWindowCount() { return Class().LiveWindows(); }

BOOL CLabel::Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return Class().CreateCounted(this, &countedWindow_, caption, style, rect, parent, id);
}

void CLabel::Draw(CDC* dc, const RECT*, CDC*) {
  // The old colour is kept and restored below, so later painting on this context is unaffected.
  const COLORREF previous = dc->SetTextColor(IsWindowEnabled() ? kTextEnabled : kTextDisabled);
  CString text;
  GetWindowText(text);
  RECT r{0, 0, designSize_.cx, designSize_.cy};
  ::DrawTextW(dc->GetSafeHdc(), text.GetString(), text.GetLength(), &r, textFormat);
  dc->SetTextColor(previous);
}

LRESULT CLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_KEYDOWN && message <= 0x0109u) {  // WM_KEYDOWN to WM_UNICHAR
    // Posted, so the parent handles the key after this call has returned.
    if (CWnd* parent = GetParent()) parent->PostMessage(message, wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      // The mirrored layout style would flip x coordinates in the window; it is taken off once the
      // base has handled creation.
      if (rightToLeft) {
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetExStyle() & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
      }
      return result;
    }
    case WM_DESTROY: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      // The flag is handed back after the base has finished its own teardown.
      Class().Destroyed(&countedWindow_);
      return result;
    }
    default:
      return CCommonControl::WindowProc(message, wParam, lParam);
  }
}
