/*
 * Runs a vertical scroll bar whose rectangles are kept in design units and shared by drawing and
 * hit testing. WM_CREATE lays out the arrows and track from the bitmaps in slots 0 and 4, so those
 * come before Create, and SetScrollRange comes after it because it sizes the thumb from the track.
 * Mouse presses and the repeat timer both go through Press, which steps the thumb or starts a
 * drag. Only dragging and a release over the thumb post WM_VSCROLL to the parent; arrow and page
 * steps just move the thumb.
 */
#include "player/ui/controls/combo/vyl_scroll_ctrl.h"

#include <algorithm>

#include "player/ui/controls/res_holder.h"

IMPLEMENT_DYNAMIC(CVylScrollCtrl, CCommonControl)

namespace {

constexpr int kImageUp = 2112;
constexpr int kImageUpDisabled = 2114;
constexpr int kImageDown = 2113;
constexpr int kImageDownDisabled = 2115;
constexpr int kMinThumb = 15;
// A page press moves this many line steps: with a step of 10, the thumb moves 50.
constexpr int kPageLines = 5;

// Timer 1 waits before the repeats; timer 2 repeats the press.
constexpr UINT_PTR kDelayTimer = 1;
constexpr UINT_PTR kRepeatTimer = 2;
constexpr UINT kDelayMs = 250;
constexpr UINT kRepeatMs = 100;

constexpr COLORREF kPageLit = RGB(180, 180, 180);
constexpr COLORREF kPagePlain = RGB(128, 128, 128);
constexpr COLORREF kThumbYellow = RGB(255, 255, 0);
constexpr COLORREF kThumbPlain = RGB(200, 200, 200);

SIZE BitmapSize(CBitmap* bitmap) {
  if (bitmap == nullptr) return SIZE{0, 0};
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CVylScrollCtrl::CVylScrollCtrl(CResHolder* holder) : CCommonControl(WM_CTLCOLORSTATIC), holder_(holder) {
  stateBitmaps_.resize(8, nullptr);
}

// Destroying the window here lets WM_DESTROY still reach this class's WindowProc, which stops the
// timers.
CVylScrollCtrl::~CVylScrollCtrl() {
  if (m_hWnd != nullptr) DestroyWindow();
}

// Without a holder the slots keep what they have. Otherwise each listed slot is replaced, by null
// if loading fails.
void CVylScrollCtrl::LoadImages() {
  if (holder_ == nullptr) return;
  constexpr struct {
    int slot;
    int image;
  } kImages[] = {{0, kImageUp}, {1, kImageUpDisabled}, {4, kImageDown}, {7, kImageDownDisabled}};
  for (const auto& entry : kImages) {
    CBitmap* bitmap = nullptr;
    if (HBITMAP loaded = holder_->LoadBmpById(entry.image)) {
      bitmap = new CBitmap;
      bitmap->Attach(loaded);
    }
    // SetStateBitmap hands back the bitmap it replaces, which is freed here.
    delete SetStateBitmap(entry.slot, bitmap);
  }
}

// Made without a class name of its own: the framework's window class.
BOOL CVylScrollCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, nullptr, u"", style, rect, parent, id);
}

// For a bar 500 high with arrows 40 high, the track runs 40..460. A missing image gives an arrow
// of no size, and the track reaches that end.
void CVylScrollCtrl::LayOut() {
  const SIZE up = BitmapSize(stateBitmaps_[0]);
  const SIZE down = BitmapSize(stateBitmaps_[4]);
  const int h = designSize_.cy;
  upRect_ = RECT{0, 0, up.cx, up.cy};
  downRect_ = RECT{0, h - down.cy, down.cx, h};
  trackRect_ = RECT{0, upRect_.bottom, upRect_.right, downRect_.top};
}

// Has to follow every change of the thumb, since the page areas are what the thumb leaves free
// between the arrows.
void CVylScrollCtrl::PlacePageAreas() {
  pageUpRect_ = RECT{trackRect_.left, upRect_.bottom, trackRect_.right, thumbRect_.top};
  pageDownRect_ = RECT{trackRect_.left, thumbRect_.bottom, trackRect_.right, downRect_.top};
}

// Sizes the thumb as track * track / total and puts it back at the top of the track. A track of
// 420 and a total of 4200 give 42. The minimum is stored but does not affect the geometry.
void CVylScrollCtrl::SetScrollRange(const int* minimum, const int* total) {
  rangeMinimum_ = *minimum;
  rangeTotal_ = *total;
  const int track = std::max<int>(trackRect_.bottom - trackRect_.top, 0);
  // A range of nothing (or less) shows the whole page: the thumb fills the track and stays.
  // Nor is a thumb ever longer than its track.
  int length = track;
  if (rangeTotal_ > 0) {
    // Widened to 64 bits because the square of a long track can exceed an int.
    length = static_cast<int>(static_cast<int64_t>(track) * track / rangeTotal_);
    // The track limit is applied last, so a track of 10 gets a thumb of 10 rather than the minimum
    // of 15.
    length = std::min(std::max(length, kMinThumb), track);
  }
  thumbRect_ = RECT{trackRect_.left, trackRect_.top, trackRect_.right, trackRect_.top + length};
  travelRect_ = RECT{trackRect_.left, trackRect_.top, trackRect_.right, trackRect_.bottom - length};
  PlacePageAreas();
}

void CVylScrollCtrl::GetScrollRange(int* minimum, int* total) {
  *minimum = rangeMinimum_;
  *total = rangeTotal_;
}

// Keeps the thumb's top within travelRect_, whose bottom is the lowest top allowed. With a track
// of 40..460 and a thumb of 42, that is 40..418. The inner max pins the thumb to the top when the
// arrows leave no track.
void CVylScrollCtrl::MoveThumb(int delta) {
  const int height = thumbRect_.bottom - thumbRect_.top;
  int top = thumbRect_.top + delta;
  top = std::min(std::max<int>(top, travelRect_.top), std::max<int>(travelRect_.bottom, travelRect_.top));
  thumbRect_.top = top;
  thumbRect_.bottom = top + height;
  PlacePageAreas();
}

POINT CVylScrollCtrl::DesignPoint(LPARAM lParam) const {
  return POINT{static_cast<LONG>(static_cast<float>(GET_X_LPARAM(lParam)) / scaleX_ + 0.5f),
               static_cast<LONG>(static_cast<float>(GET_Y_LPARAM(lParam)) / scaleY_ + 0.5f)};
}

// WM_TIMER carries no mouse position, so a repeat reads the cursor afresh; holding the button but
// moving off an arrow stops its steps.
POINT CVylScrollCtrl::CursorDesignPoint() const {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  return POINT{static_cast<LONG>(static_cast<float>(p.x) / scaleX_ + 0.5f),
               static_cast<LONG>(static_cast<float>(p.y) / scaleY_ + 0.5f)};
}

// The value travels in lParam, where a standard scroll bar passes its window handle, and the high
// word of wParam stays 0.
void CVylScrollCtrl::PostScroll(WORD code, LPARAM value) {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_VSCROLL, MAKEWPARAM(code, 0), value);
}

// Capture makes the button release arrive even outside the bar, so the timers get stopped. A page
// press held until the thumb reaches the cursor turns into a drag.
void CVylScrollCtrl::Press(POINT p) {
  ::SetCapture(m_hWnd);
  bool stepped = true;
  if (Inside(upRect_, p)) {
    MoveThumb(-lineStep_);
  } else if (Inside(downRect_, p)) {
    MoveThumb(lineStep_);
  } else if (Inside(thumbRect_, p)) {
    dragging_ = 1;
    dragAnchor_ = p.y;
    Invalidate(FALSE);
    return;
  } else if (Inside(pageUpRect_, p)) {
    highlight_ |= kPageUpPressed;
    MoveThumb(-kPageLines * lineStep_);
  } else if (Inside(pageDownRect_, p)) {
    highlight_ |= kPageDownPressed;
    MoveThumb(kPageLines * lineStep_);
  } else {
    stepped = false;
  }
  // Each repeat restarts this timer too. As repeats come every 100 ms, it does not run out while
  // they keep stepping.
  if (stepped) SetTimer(kDelayTimer, kDelayMs);
  Invalidate(FALSE);
}

void CVylScrollCtrl::Draw(CDC* dc, const RECT*, CDC* bitmapDc) {
  auto arrow = [&](CBitmap* image, const RECT& r) {
    if (image == nullptr) return;
    const SIZE size = BitmapSize(image);
    CBitmap* old = bitmapDc->SelectObject(image);
    dc->TransparentBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, bitmapDc, 0, 0, size.cx, size.cy, colorKey_);
    bitmapDc->SelectObject(old);
  };
  arrow(stateBitmaps_[0], upRect_);
  arrow(stateBitmaps_[4], downRect_);
  if (!::IsRectEmpty(&pageUpRect_)) dc->FillSolidRect(&pageUpRect_, (highlight_ & kPageUpPressed) ? kPageLit : kPagePlain);
  if (!::IsRectEmpty(&pageDownRect_)) {
    dc->FillSolidRect(&pageDownRect_, (highlight_ & kPageDownPressed) ? kPageLit : kPagePlain);
  }
  if (!::IsRectEmpty(&thumbRect_)) dc->FillSolidRect(&thumbRect_, (highlight_ & kThumbLit) ? kThumbYellow : kThumbPlain);
}

LRESULT CVylScrollCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      LayOut();
      break;
    case WM_LBUTTONDOWN:
      Press(DesignPoint(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kDelayTimer) {
        KillTimer(kDelayTimer);
        // The first repeat comes one interval after the delay: 250 + 100 = 350 ms after the press.
        SetTimer(kRepeatTimer, kRepeatMs);
        return 0;
      }
      if (wParam == kRepeatTimer) {
        Press(CursorDesignPoint());
        return 0;
      }
      break;
    case WM_MOUSEMOVE: {
      const POINT p = DesignPoint(lParam);
      if (dragging_) {
        highlight_ = kThumbLit;
        const int delta = p.y - dragAnchor_;
        MoveThumb(delta);
        // The anchor follows the cursor even when the thumb is stopped at an end, so each posted
        // difference is the movement since the last mouse message, not the distance the thumb
        // moved.
        dragAnchor_ = p.y;
        Invalidate(FALSE);
        PostScroll(SB_THUMBTRACK, delta);
      }
      // Assignment replaces the whole word, so a page area's pressed flag ends with the next move
      // over the bar. Outside all the areas the last highlight stays.
      if (Inside(thumbRect_, p)) highlight_ = kThumbLit;
      else if (Inside(upRect_, p)) highlight_ = kHoverUp;
      else if (Inside(downRect_, p)) highlight_ = kHoverDown;
      else if (Inside(pageUpRect_, p) || Inside(pageDownRect_, p)) highlight_ = kHoverPage;
      Invalidate(FALSE);
      break;
    }
    case WM_LBUTTONUP: {
      const POINT p = DesignPoint(lParam);
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      dragging_ = 0;
      KillTimer(kDelayTimer);
      KillTimer(kRepeatTimer);
      if (Inside(upRect_, p) || Inside(downRect_, p)) {
        // Arrows: nothing more.
      } else if (Inside(thumbRect_, p)) {
        PostScroll(SB_THUMBPOSITION, p.y);
      } else if (Inside(pageUpRect_, p)) {
        highlight_ ^= kPageUpPressed;
      } else if (Inside(pageDownRect_, p)) {
        highlight_ ^= kPageDownPressed;
      }
      Invalidate(FALSE);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(kDelayTimer);
      KillTimer(kRepeatTimer);
      break;
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
