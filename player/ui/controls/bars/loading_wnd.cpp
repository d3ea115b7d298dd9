/*
 * Draws an animated indicator from four images, two with a changing opacity and two turning about
 * the centre. A timer started on creation advances the opacity and the angle, then invalidates the
 * window. Painting and WM_PRINT both go through one off-screen buffer and end in a single copy to
 * the target, so half-drawn steps are not seen. The first background erase may store a snapshot,
 * which later paints put back before the images are blended on top.
 */
#include "player/ui/controls/bars/loading_wnd.h"

#include <cmath>

#include "platform/mfc/ui/cpaintdc.h"

IMPLEMENT_DYNAMIC(CLoadingWnd, CCommonControl)

BEGIN_MESSAGE_MAP(CLoadingWnd, CCommonControl)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CLoadingWnd::CLoadingWnd() : CCommonControl(WM_CTLCOLORSTATIC) { stateBitmaps_.resize(4, nullptr); }

int CLoadingWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CCommonControl::OnCreate(cs) == -1) return -1;
  timer_ = SetTimer(kTimerId, kPeriodMs);
  return 0;
}

void CLoadingWnd::OnDestroy() {
  CCommonControl::OnDestroy();
  if (timer_ != 0) KillTimer(kTimerId);
  timer_ = 0;
}

void CLoadingWnd::OnTimer(UINT_PTR id) {
  // A tick already queued when the timer is killed can still arrive; the zero check keeps it from
  // moving the animation.
  if (id != kTimerId || timer_ == 0) {
    Default();
    return;
  }
  pulse_ += 10;
  // The sign carries the direction and Render takes the absolute value. From 25 the opacity climbs
  // to 125; 135 becomes -125, which climbs to -25 as the opacity falls; -15 then becomes 25, so
  // the opacity stays within 25 to 125.
  if (pulse_ > 125) {
    pulse_ = -125;
  } else if (pulse_ > -25 && pulse_ < 0) {
    pulse_ = 25;
  }
  angle_ += 0.2f;
  if (angle_ >= 6.28f) angle_ = 0.0f;
  Invalidate(TRUE);
}

BOOL CLoadingWnd::OnEraseBkgnd(CDC* dc) {
  // The first erase keeps what lies under the indicator, to paint it over from then on.
  if (useBackgroundSnapshot && background_ == nullptr && dc != nullptr) {
    auto* snapshot = new CBitmap;
    CDC copy;
    if (snapshot->CreateCompatibleBitmap(dc, clientSize_.cx, clientSize_.cy) && copy.CreateCompatibleDC(dc)) {
      CBitmap* old = copy.SelectObject(snapshot);
      copy.BitBlt(0, 0, clientSize_.cx, clientSize_.cy, dc, 0, 0, SRCCOPY);
      copy.SelectObject(old);
      background_ = snapshot;
    } else {
      delete snapshot;
    }
  }
  return TRUE;
}

void CLoadingWnd::Blend(CDC* dc, CDC* imageDc, int index, int x, int y, int alpha) {
  CBitmap* image = stateBitmaps_[static_cast<size_t>(index)];
  if (image == nullptr) return;
  CBitmap* old = imageDc->SelectObject(image);
  dc->AlphaBlend(x, y, designSize_.cx, designSize_.cy, imageDc, 0, 0, designSize_.cx, designSize_.cy,
                 BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), AC_SRC_ALPHA});
  imageDc->SelectObject(old);
}

void CLoadingWnd::Render(CDC* back, CDC* images, const RECT& area) {
  if (useBackgroundSnapshot && background_ != nullptr) {
    CBitmap* old = images->SelectObject(background_);
    back->BitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, images, area.left, area.top,
                 SRCCOPY);
    images->SelectObject(old);
  }
  if (!HasDesignSize()) return;
  SetWorldScale(back);
  const int pulse = std::abs(pulse_);
  Blend(back, images, 2, 0, 0, 100);
  Blend(back, images, 0, 0, 0, pulse);
  const float c = std::cos(angle_), s = std::sin(angle_);
  // Left-multiplied, the turn acts before the scale set above: images are drawn around the origin
  // in design units, turned, moved to the design centre and only then scaled.
  const XFORM turn{c, s, -s, c, static_cast<float>(designSize_.cx / 2), static_cast<float>(designSize_.cy / 2)};
  back->ModifyWorldTransform(&turn, MWT_LEFTMULTIPLY);
  Blend(back, images, 3, -(designSize_.cx / 2), -(designSize_.cy / 2), 100);
  Blend(back, images, 1, -(designSize_.cx / 2), -(designSize_.cy / 2), pulse);
  // RenderInto copies from this context in pixels, so the scale and the turn must be gone by then.
  back->ModifyWorldTransform(nullptr, MWT_IDENTITY);
}

void CLoadingWnd::RenderInto(CDC* target, const RECT& area, bool whole) {
  CDC back, images;
  CBitmap buffer;
  if (clientSize_.cx <= 0 || clientSize_.cy <= 0 || !back.CreateCompatibleDC(target) ||
      !images.CreateCompatibleDC(target) || !buffer.CreateCompatibleBitmap(target, clientSize_.cx, clientSize_.cy)) {
    return;
  }
  CBitmap* backInitial = back.SelectObject(&buffer);
  // A print has no snapshot of what lies under it: it goes over what the target holds.
  if (whole) back.BitBlt(0, 0, clientSize_.cx, clientSize_.cy, target, 0, 0, SRCCOPY);
  Render(&back, &images, area);
  target->BitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, &back, area.left, area.top,
                 SRCCOPY);
  // The buffer is destroyed before its context, and GDI does not delete a bitmap that is still
  // selected.
  back.SelectObject(backInitial);
}

void CLoadingWnd::OnPaint() {
  CPaintDC paint(this);
  RenderInto(&paint, paint.m_ps.rcPaint, false);
}

LRESULT CLoadingWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PRINT) {
    RenderInto(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), RECT{0, 0, clientSize_.cx, clientSize_.cy}, true);
    return 0;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
