/*
 * Draws a progress bar by repeating a tile bitmap over the filled part of a frame, with a pattern
 * that travels and pulses. The timer moves phase_, where the first tile is cut, and alpha_, how
 * strongly it is blended; Draw reads both, so a tick needs no more than a repaint.
 */
#include "player/ui/controls/basic/effect_progress.h"

#include <algorithm>
#include <utility>

IMPLEMENT_DYNAMIC(CEffectProgress, CCommonControl)

CEffectProgress::CEffectProgress() : CCommonControl(WM_CTLCOLORSTATIC) { stateBitmaps_.resize(2, nullptr); }

// pos_ may run past either end here; FilledWidth clamps it for drawing.
int CEffectProgress::StepIt() {
  const int previous = pos_;
  pos_ += stepSize_;
  if (m_hWnd != nullptr) Invalidate(TRUE);
  return previous;
}

void CEffectProgress::StartAnimation() { timer_ = SetTimer(kAnimationTimerId, 100); }

void CEffectProgress::StopAnimation() {
  if (timer_ != 0) KillTimer(kAnimationTimerId);
  timer_ = 0;
}

int CEffectProgress::FilledWidth(int barWidth) const {
  if (maxPos_ <= minPos_ || barWidth <= 0) return 0;
  const int64_t span = static_cast<int64_t>(maxPos_) - minPos_;
  const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(pos_) - minPos_, 0, span);
  // The product is 64-bit. With a range of 0 to 200, position 50 and a bar of 300, 75 pixels are
  // filled.
  return static_cast<int>(barWidth * at / span);
}

void CEffectProgress::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  if (index != 1 || bitmap == nullptr) return;
  BITMAP info{};
  bitmap->GetBitmap(&info);
  // Kept for the timer, which wraps phase_ at this width.
  tileWidth_ = info.bmWidth;
}

void CEffectProgress::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  const int w = rect->right - rect->left;
  const int h = rect->bottom - rect->top;
  if (CBitmap* frame = stateBitmaps_[0]) {
    BITMAP info{};
    frame->GetBitmap(&info);
    CBitmap* old = bitmapDc->SelectObject(frame);
    dc->TransparentBlt(0, 0, w, h, bitmapDc, 0, 0, info.bmWidth, std::abs(info.bmHeight), colorKey_);
    bitmapDc->SelectObject(old);
  }
  const int barHeight = h - 20;
  // The 16 leaves 8 on each side, matching the starting x below.
  const int filled = FilledWidth(w - 16);
  int tileHeight = 0;
  if (CBitmap* tile = stateBitmaps_[1]) {
    BITMAP info{};
    tile->GetBitmap(&info);
    const int tw = info.bmWidth;
    tileHeight = std::abs(info.bmHeight);
    CBitmap* old = bitmapDc->SelectObject(tile);
    int a = alpha_;
    int d = alphaRising_ ? 25 : -25;
    auto blend = [&](int x, int srcX, int width) {
      if (width <= 0) return;
      dc->AlphaBlend(x, 10, width, barHeight, bitmapDc, srcX, 0, width, tileHeight,
                     BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(a, 0, 255)), 0});
    };
    int x = 8;
    int f = filled;
    // The cut tile comes first: with a tile of 100 and a phase of 30, source columns 70 to 99 fill
    // 30 pixels, then whole tiles follow. If the fill is shorter than the phase, f goes negative
    // and the later blends draw nothing.
    blend(x, tw - phase_, std::min(f, phase_));
    x += phase_;
    f -= phase_;
    while (tw > 0 && f >= tw) {
      a += d;
      blend(x, 0, tw);
      f -= tw;
      x += tw;
      // The strength turns round at the limits, so neighbouring tiles form a wave: 230 rising
      // gives 255, then 230.
      if (a >= 255 || a <= 130) d = -d;
    }
    a += d;
    blend(x, 0, f);
    bitmapDc->SelectObject(old);
  }
  // A disabled bar has its filled part darkened by about a tenth.
  if (!IsWindowEnabled() && filled > 0 && tileHeight > 0) {
    CDC black;
    CBitmap bitmap;
    if (black.CreateCompatibleDC(dc) && bitmap.CreateCompatibleBitmap(dc, filled, tileHeight)) {
      CBitmap* old = black.SelectObject(&bitmap);
      black.FillSolidRect(0, 0, filled, tileHeight, 0);
      dc->AlphaBlend(8, 10, filled, tileHeight, &black, 0, 0, filled, tileHeight, BLENDFUNCTION{AC_SRC_OVER, 0, 25, 0});
      black.SelectObject(old);
    }
  }
}

LRESULT CEffectProgress::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Testing timer_ too makes a tick still queued after StopAnimation harmless.
  if (message == WM_TIMER && timer_ != 0 && wParam == kAnimationTimerId) {
    phase_ += 5;
    if (phase_ >= tileWidth_) phase_ -= tileWidth_;
    if (alphaRising_) {
      // From 130, five steps of 25 land exactly on 255, where the direction turns.
      alpha_ = static_cast<BYTE>(alpha_ + 25);
      if (alpha_ >= 255) alphaRising_ = false;
    } else {
      alpha_ = static_cast<BYTE>(alpha_ - 25);
      if (alpha_ <= 130) alphaRising_ = true;
    }
    Invalidate(TRUE);
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}
