#include "player/ui/controls/lists/fade_list.h"

#include <cstdlib>
#include <new>

#include "platform/mfc/ui/cpaintdc.h"

IMPLEMENT_DYNAMIC(CFadeList, CEffectList)

CFadeList::CFadeList() : CEffectList(false) {}

CFadeList::~CFadeList() { DropImages(); }

void CFadeList::DropImages() {
  delete oldImage_;
  delete newImage_;
  oldImage_ = nullptr;
  newImage_ = nullptr;
}

void CFadeList::OnAfterSort(int hint) {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  if (w <= 0 || h <= 0) return;
  if (timer_ != 0) {
    KillTimer(kAnimationTimer);
    timer_ = 0;
  }
  DropImages();
  CClientDC client(this);
  CDC work;
  oldImage_ = new (std::nothrow) CBitmap;
  newImage_ = new (std::nothrow) CBitmap;
  if (oldImage_ == nullptr || newImage_ == nullptr || !work.CreateCompatibleDC(&client) ||
      !oldImage_->CreateCompatibleBitmap(&client, w, h) || !newImage_->CreateCompatibleBitmap(&client, w, h)) {
    DropImages();
    return;
  }
  // The old image is what the screen shows now, brought to design size.
  CBitmap* initial = work.SelectObject(oldImage_);
  work.SetStretchBltMode(COLORONCOLOR);
  work.StretchBlt(0, 0, w, h, &client, 0, 0, clientSize_.cx, clientSize_.cy, SRCCOPY);
  work.SelectObject(newImage_);
  work.SetBkMode(TRANSPARENT);
  CFont* previousFont = font_ != nullptr ? work.SelectObject(font_) : nullptr;
  DrawRows(&work);
  if (previousFont != nullptr) work.SelectObject(previousFont);
  work.SelectObject(initial);
  timer_ = SetTimer(kAnimationTimer, kAnimationPeriodMs);
  offset_ = 0;
  velocity_ = hint < 1 ? -20 : 20;
}

void CFadeList::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  if (timer_ == 0 || oldImage_ == nullptr || newImage_ == nullptr) {
    CEffectList::Draw(dc, rect, bitmapDc);
    return;
  }
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  const int slide = h / 9;
  const int a = slide > 0 ? std::abs(offset_) * 255 / slide : 255;
  CBitmap* initial = bitmapDc->SelectObject(oldImage_);
  dc->AlphaBlend(0, offset_, w, h, bitmapDc, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(255 - a), 0});
  bitmapDc->SelectObject(newImage_);
  const int y = velocity_ < 1 ? slide + offset_ : offset_ - slide;
  dc->AlphaBlend(0, y, w, h, bitmapDc, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(a), 0});
  bitmapDc->SelectObject(initial);
}

void CFadeList::Tick() {
  if (std::abs(offset_) < 50) {
    if (velocity_ < -5) velocity_ += 5;
    else if (velocity_ > 5) velocity_ -= 5;
  }
  offset_ += velocity_;
  if (std::abs(offset_) > designSize_.cy / 9) {
    KillTimer(kAnimationTimer);
    timer_ = 0;
    offset_ = 0;
    DropImages();
  }
  Invalidate(FALSE);
}

LRESULT CFadeList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kAnimationTimer && timer_ != 0) {
        Tick();
        return 0;
      }
      break;
    case WM_DESTROY: {
      if (timer_ != 0) KillTimer(kAnimationTimer);
      timer_ = 0;
      const LRESULT result = CEffectList::WindowProc(message, wParam, lParam);
      DropImages();
      return result;
    }
    default:
      break;
  }
  return CEffectList::WindowProc(message, wParam, lParam);
}
