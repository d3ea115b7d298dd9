#include "player/shell/video_wnd.h"

#include "platform/gdi/gdi.h"
#include "platform/user/window.h"

namespace {
constexpr const char16_t* kVideoClass = u"CorvexaVideoWindow";

void RegisterVideoClass() {
  WNDCLASSEXW existing{};
  if (GetClassInfoExW(nullptr, kVideoClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kVideoClass;
  RegisterClassExW(&wc);
}
}  // namespace

CVideoWnd::CVideoWnd(CVylControl* control, IPageFrame* frame, int deviceNumber)
    : control_(control), frame_(frame), deviceNumber_(deviceNumber) {}

CVideoWnd::~CVideoWnd() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CVideoWnd::CreateVideoWindow(CWnd* mainWnd, const RECT& rect, int index) {
  RegisterVideoClass();
  return CreateEx(0, kVideoClass, u"VideoWindow", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
                  rect, mainWnd, static_cast<UINT>(5000 + index));
}
