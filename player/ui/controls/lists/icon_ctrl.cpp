/*
 * Draws state image 0 with an inset that a timer changes. Start sets the timer once the window
 * exists, each tick advances phase_ and repaints, and Draw uses its magnitude as the inset.
 */
#include "player/ui/controls/lists/icon_ctrl.h"

#include <cstdlib>

IMPLEMENT_DYNAMIC(CIconCtrl, CCommonControl)

CIconCtrl::CIconCtrl() : CCommonControl(WM_CTLCOLORSTATIC) { stateBitmaps_.resize(1, nullptr); }

void CIconCtrl::Start() {
  if (m_hWnd != nullptr) timer_ = SetTimer(kTimer, kPeriodMs);
}

void CIconCtrl::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  CBitmap* image = stateBitmaps_.empty() ? nullptr : stateBitmaps_[0];
  BITMAP info{};
  if (image == nullptr || image->GetBitmap(&info) == 0) return;
  // At phase 6 or -6 alike the inset would be 6, so a 60-unit square is drawn 48 wide from (6, 6),
  // the whole image being stretched into it.
  const int i = std::abs(phase_);
  CBitmap* old = bitmapDc->SelectObject(image);
  dc->TransparentBlt(i, i, designSize_.cx - 2 * i, designSize_.cy - 2 * i, bitmapDc, 0, 0, info.bmWidth,
                     std::abs(info.bmHeight), colorKey_);
  bitmapDc->SelectObject(old);
}

LRESULT CIconCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam != kTimer || timer_ == 0) break;
      // After 6 comes -5, not -6, so the smallest size lasts one tick; the run back through -1 to
      // 0 then grows the image.
      phase_ = phase_ < 6 ? phase_ + 1 : -5;
      Invalidate(FALSE);
      return 0;
    case WM_DESTROY: {
      const LRESULT result = CCommonControl::WindowProc(message, wParam, lParam);
      if (timer_ != 0) KillTimer(kTimer);
      timer_ = 0;
      return result;
    }
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
