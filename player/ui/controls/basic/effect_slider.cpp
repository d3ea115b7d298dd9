/*
 * Keeps the position, its range and the thumb rectangle in step, with the geometry in design
 * units. SetPos computes the thumb from the position; the mouse goes the other way, WindowProc
 * converting the pointer to design units and Track deriving the position from it. Mouse capture is
 * the drag state: while it is held, SetPos and SetRange return without effect, so updates from a
 * caller cannot fight the user's hand. The channel is inset by half a thumb at both ends, so its
 * edges are the extreme places of the thumb's centre.
 */
#include "player/ui/controls/basic/effect_slider.h"

IMPLEMENT_DYNAMIC(CEffectSlider, CCommonControl)

CEffectSlider::CEffectSlider(CWnd* notifyWnd) : CCommonControl(WM_CTLCOLORSCROLLBAR), notifyWnd_(notifyWnd) {
  // Entry 0 is the filled channel, 1 the empty channel and 2 the thumb.
  stateBitmaps_.resize(3, nullptr);
}

void CEffectSlider::PlaceThumbCentre(int centre) {
  // The right edge is derived from the left, so an odd width survives the halving: width 15 at
  // centre 100 gives 93 to 108.
  const int t = thumbRect_.right - thumbRect_.left;
  thumbRect_.left = centre - t / 2;
  thumbRect_.right = thumbRect_.left + t;
}

void CEffectSlider::PlaceThumb() {
  const int t = thumbRect_.right - thumbRect_.left;
  // An empty range would divide by zero below.
  if (maxPos_ == minPos_) {
    thumbRect_.left = channelRect_.left;
    thumbRect_.right = thumbRect_.left + t;
    return;
  }
  // The product is formed in 64 bits because width times position can exceed an int. Channel 10 to
  // 210, range 0 to 100 and position 25 give centre 60.
  const int64_t width = channelRect_.right - channelRect_.left;
  PlaceThumbCentre(static_cast<int>(channelRect_.left + width * (static_cast<int64_t>(pos_) - minPos_) /
                                                              (static_cast<int64_t>(maxPos_) - minPos_)));
}

void CEffectSlider::SetPos(int pos) {
  if (Dragging()) return;
  pos_ = pos;
  PlaceThumb();
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CEffectSlider::SetRange(int min, int max, BOOL redraw) {
  if (Dragging()) return;
  // The thumb is not placed anew here, so set the range before the position.
  minPos_ = min;
  maxPos_ = max;
  if (redraw && m_hWnd != nullptr) Invalidate(TRUE);
}

void CEffectSlider::OnDesignSizeChanged() {
  const int t = thumbRect_.right - thumbRect_.left;
  const int th = thumbRect_.bottom - thumbRect_.top;
  // With a design width of 300 and a thumb of 20 the channel runs from 10 to 290.
  channelRect_ = RECT{t / 2, 0, designSize_.cx - t / 2, designSize_.cy};
  thumbRect_.top = (designSize_.cy - th) / 2;
  thumbRect_.bottom = thumbRect_.top + th;
  PlaceThumb();
}

void CEffectSlider::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  if (index != 2 || bitmap == nullptr) return;
  BITMAP info{};
  bitmap->GetBitmap(&info);
  const int t = info.bmWidth;
  const int th = std::abs(info.bmHeight);
  channelRect_.left = t / 2;
  channelRect_.right = designSize_.cx - t / 2;
  // The left edge of 0 is provisional: PlaceThumb needs just the width and then moves the thumb to
  // the current position.
  thumbRect_ = RECT{0, (designSize_.cy - th) / 2, t, (designSize_.cy - th) / 2 + th};
  PlaceThumb();
}

void CEffectSlider::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  DrawBehind(dc, rect, bitmapDc);
  const int t = thumbRect_.right - thumbRect_.left;
  const int h = t / 2;
  // Adding the thumb width gives the whole stretch the thumb can cover: channel 10 to 290 with
  // thumb 20 gives 300, starting at 0.
  const int span = channelRect_.right - channelRect_.left + t;
  const int x0 = channelRect_.left - h;
  const int channelHeight = channelRect_.bottom - channelRect_.top;
  CBitmap* filledImage = stateBitmaps_[0];
  if (filledImage != nullptr && span > 0) {
    BITMAP info{};
    filledImage->GetBitmap(&info);
    const int iw = info.bmWidth;
    const int ih = std::abs(info.bmHeight);
    int f;
    int fromColumns;
    if (thumbRect_.left <= x0) {
      f = 0;
      fromColumns = 0;
    } else if (thumbRect_.right >= channelRect_.right + h) {
      f = span;
      fromColumns = iw;
    } else {
      // The seam falls under the thumb's centre. In that channel a thumb from 140 to 160 gives 150
      // of 300, so a picture 600 wide is cut at column 300.
      f = thumbRect_.right - channelRect_.left;
      fromColumns = iw * f / span;
    }
    if (f > 0 && fromColumns > 0) {
      CBitmap* old = bitmapDc->SelectObject(filledImage);
      dc->TransparentBlt(x0, channelRect_.top, f, channelHeight, bitmapDc, 0, 0, fromColumns, ih, colorKey_);
      bitmapDc->SelectObject(old);
    }
    // The empty part takes the remaining columns, using the filled picture's size for both, so the
    // two pictures must be equally large.
    if (f < span && stateBitmaps_[1] != nullptr && iw - fromColumns > 0) {
      CBitmap* old = bitmapDc->SelectObject(stateBitmaps_[1]);
      dc->TransparentBlt(channelRect_.right + h - (span - f), channelRect_.top, span - f, channelHeight, bitmapDc,
                         fromColumns, 0, iw - fromColumns, ih, colorKey_);
      bitmapDc->SelectObject(old);
    }
  }
  if (CBitmap* thumb = stateBitmaps_[2]) {
    CBitmap* old = bitmapDc->SelectObject(thumb);
    dc->TransparentBlt(thumbRect_.left, thumbRect_.top, t, thumbRect_.bottom - thumbRect_.top, bitmapDc, 0, 0, t,
                       thumbRect_.bottom - thumbRect_.top, colorKey_);
    bitmapDc->SelectObject(old);
  }
}

// Sent, not posted, so the receiver has finished before dragging goes on. The position is cut to
// 16 bits; GetPos gives the full value.
void CEffectSlider::Notify(WORD code, WORD pos) {
  CWnd* target = notifyWnd_ != nullptr ? notifyWnd_ : GetParent();
  if (target != nullptr) target->SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hWnd));
}

void CEffectSlider::Track(POINT design) {
  const int t = thumbRect_.right - thumbRect_.left;
  const int h = t / 2;
  int next = pos_;
  if (design.x < channelRect_.left) {
    if (thumbRect_.left == channelRect_.left - h) return;
    thumbRect_.left = channelRect_.left - h;
    thumbRect_.right = thumbRect_.left + t;
    next = minPos_;
  } else if (design.x > channelRect_.right) {
    if (thumbRect_.right == channelRect_.right + h) return;
    thumbRect_.right = channelRect_.right + h;
    thumbRect_.left = thumbRect_.right - t;
    next = maxPos_;
  } else {
    PlaceThumbCentre(design.x);
    const int width = channelRect_.right - channelRect_.left;
    if (width > 0) {
      // The inverse of PlaceThumbCentre's use in PlaceThumb: x 60 in a channel 10 to 210 with
      // range 0 to 100 gives 25.
      next = minPos_ + static_cast<int>(static_cast<int64_t>(maxPos_ - minPos_) * (design.x - channelRect_.left) / width);
    }
  }
  Invalidate(TRUE);
  // The thumb follows each pointer move, but the receiver hears of it just when the whole-number
  // position changes.
  if (next != pos_) {
    pos_ = next;
    Notify(SB_THUMBTRACK, static_cast<WORD>(pos_));
  }
}

LRESULT CEffectSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT pixel{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const POINT design{static_cast<LONG>(static_cast<float>(pixel.x) / scaleX_),
                     static_cast<LONG>(static_cast<float>(pixel.y) / scaleY_)};
  auto inside = [&](const RECT& r) {
    return design.x >= r.left && design.x < r.right && design.y >= r.top && design.y < r.bottom;
  };
  switch (message) {
    case WM_LBUTTONDOWN:
      if (inside(thumbRect_)) {
        ::SetCapture(m_hWnd);
        lastMouse_ = pixel;
      } else if (inside(channelRect_)) {
        ::SetCapture(m_hWnd);
        lastMouse_ = pixel;
        Track(design);
      }
      break;
    case WM_MOUSEMOVE:
      // Windows can send a move message with the pointer unmoved; without the comparison a mere
      // press on the thumb could recentre it.
      if (Dragging() && (pixel.x != lastMouse_.x || pixel.y != lastMouse_.y)) {
        lastMouse_ = pixel;
        Track(design);
      }
      break;
    case WM_LBUTTONUP:
      // Tested before the release, because Dragging reads the capture. By the time the receiver is
      // told, SetPos works again.
      if (Dragging()) {
        ::ReleaseCapture();
        Notify(SB_THUMBPOSITION, static_cast<WORD>(pos_));
        Notify(SB_ENDSCROLL, 0);
      }
      break;
    default:
      break;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
