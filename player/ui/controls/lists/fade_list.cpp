/*
 * Animates a sort by sliding and cross-fading between two pictures of the list. OnAfterSort copies
 * the old rows from the screen, draws the new ones off screen and starts a timer; Tick moves
 * offset_, from which Step derives the alpha and position that both drawing paths use. Draw blends
 * pixels directly where it can, otherwise through AlphaBlend, and leaves the work to the base when
 * no animation runs. The pictures live from one sort until the slide ends, the next sort begins or
 * the window goes.
 */
#include "player/ui/controls/lists/fade_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <new>

#include "platform/mfc/ui/cpaintdc.h"
#include "player/ui/controls/lists/cross_fade.h"

IMPLEMENT_DYNAMIC(CFadeList, CEffectList)

namespace {

// A 32-bit top-down section's pixels, or none.
struct Pixels {
  uint32_t* bits = nullptr;
  // Counted in pixels, not bytes, so a row is reached by plain pointer arithmetic on bits.
  int stride = 0;
  int width = 0;
  int height = 0;
};
Pixels PixelsOf(CBitmap* bitmap) {
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a section; for an ordinary bitmap it returns the
  // smaller BITMAP size, and there are no pixels to reach.
  if (bitmap == nullptr || bitmap->GetObject(sizeof ds, &ds) != static_cast<int>(sizeof ds)) return {};
  if (ds.dsBm.bmBits == nullptr || ds.dsBm.bmBitsPixel != 32 || ds.dsBmih.biHeight > 0) return {};
  return Pixels{static_cast<uint32_t*>(ds.dsBm.bmBits), static_cast<int>(ds.dsBm.bmWidthBytes / 4),
                static_cast<int>(ds.dsBm.bmWidth), static_cast<int>(ds.dsBm.bmHeight)};
}

}  // namespace

CFadeList::CFadeList() : CEffectList(false) {}

CFadeList::~CFadeList() { DropImages(); }

// Clearing the pointers makes a second call harmless and sends Draw back to the base.
void CFadeList::DropImages() {
  delete oldImage_;
  delete newImage_;
  delete oldShown_;
  delete newShown_;
  oldImage_ = nullptr;
  newImage_ = nullptr;
  oldShown_ = nullptr;
  newShown_ = nullptr;
}

bool CFadeList::MakeShownImages(CDC* dc) {
  if (oldShown_ != nullptr && newShown_ != nullptr) return true;
  const int w = designSize_.cx, h = designSize_.cy;
  const int cx = clientSize_.cx, cy = clientSize_.cy;
  if (cx <= 0 || cy <= 0) return false;
  CDC from, to;
  if (!from.CreateCompatibleDC(dc) || !to.CreateCompatibleDC(dc)) return false;
  to.SetStretchBltMode(COLORONCOLOR);
  const std::pair<CBitmap*, CBitmap**> images[] = {{oldImage_, &oldShown_}, {newImage_, &newShown_}};
  for (const auto& [design, shown] : images) {
    // Sections, so a tick can blend their pixels straight into the paint buffer.
    *shown = new (std::nothrow) CBitmap;
    if (*shown == nullptr || !CreatePixelBitmap(*shown, dc, cx, cy)) {
      delete *shown;
      *shown = nullptr;
      return false;
    }
    // Each bitmap is selected out again below, since GDI lets a bitmap sit in only one DC at a
    // time and Draw selects these into its own.
    CBitmap* fromInitial = from.SelectObject(design);
    CBitmap* toInitial = to.SelectObject(*shown);
    to.StretchBlt(0, 0, cx, cy, &from, 0, 0, w, h, SRCCOPY);
    from.SelectObject(fromInitial);
    to.SelectObject(toInitial);
  }
  return true;
}

void CFadeList::OnAfterSort(int hint) {
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  if (w <= 0 || h <= 0) return;
  // A sort during a running animation starts afresh, its old picture being whatever blend is on
  // screen.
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
  // This must come before any repaint, while the window still shows the old order.
  work.StretchBlt(0, 0, w, h, &client, 0, 0, clientSize_.cx, clientSize_.cy, SRCCOPY);
  work.SelectObject(newImage_);
  work.SetBkMode(TRANSPARENT);
  CFont* previousFont = font_ != nullptr ? work.SelectObject(font_) : nullptr;
  DrawRows(&work);
  if (previousFont != nullptr) work.SelectObject(previousFont);
  // Frees newImage_ from this DC, or MakeShownImages could not select it into its own.
  work.SelectObject(initial);
  MakeShownImages(&client);
  // If the timer cannot be had, timer_ stays 0 and the list simply draws its new order.
  timer_ = SetTimer(kAnimationTimer, kAnimationPeriodMs);
  offset_ = 0;
  velocity_ = hint < 1 ? -20 : 20;
}

CFadeList::FadeStep CFadeList::Step() const {
  // The slide is a ninth of the height. With a height of 450 it is 50, so at offset_ -30 and a
  // negative velocity the new picture has alpha 30 * 255 / 50 = 153 and its top at 50 - 30 = 20.
  // It lands on row 0 as the alpha reaches 255. A slide of 0 gives full alpha at once.
  const int slide = designSize_.cy / 9;
  return FadeStep{slide > 0 ? std::abs(offset_) * 255 / slide : 255, velocity_ < 1 ? slide + offset_ : offset_ - slide};
}

int CFadeList::DeviceRow(int design) const {
  // Floor after adding a half rounds alike on both sides of zero, where a bare cast would cut
  // towards it: at scale 1.5, row 25 gives 38 and row -25 gives -37.
  return static_cast<int>(std::floor(static_cast<double>(design) * scaleY_ + 0.5));
}

void CFadeList::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  if (timer_ == 0 || oldImage_ == nullptr || newImage_ == nullptr) {
    CEffectList::Draw(dc, rect, bitmapDc);
    return;
  }
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  const auto [a, y] = Step();
  // Both images are stretched to the window once per sort; each tick then blends them pixel for
  // pixel at the offsets in device rows, instead of sampling the design-size images twice again.
  if (MakeShownImages(dc)) {
    const int cx = clientSize_.cx, cy = clientSize_.cy;
    // Over nothing, in one pass, where the pixels can be reached: the paint buffer (which is not
    // cleared for it) can; a layered or printed picture's bitmap is blended as before.
    if (!HasBackgroundUnder()) {
      const Pixels target = PixelsOf(dc->GetCurrentBitmap());
      if (target.bits != nullptr &&
          DrawPixels(target.bits, target.stride, RECT{0, 0, std::min(cx, target.width), std::min(cy, target.height)})) {
        return;
      }
    }
    const int saved = dc->SaveDC();
    // The shown pictures are already in window pixels, so the DC's transform must not scale them
    // again; RestoreDC brings it back for the caller.
    dc->ModifyWorldTransform(nullptr, MWT_IDENTITY);
    CBitmap* initial = bitmapDc->SelectObject(oldShown_);
    dc->AlphaBlend(0, DeviceRow(offset_), cx, cy, bitmapDc, 0, 0, cx, cy,
                   BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(255 - a), 0});
    bitmapDc->SelectObject(newShown_);
    dc->AlphaBlend(0, DeviceRow(y), cx, cy, bitmapDc, 0, 0, cx, cy, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(a), 0});
    bitmapDc->SelectObject(initial);
    dc->RestoreDC(saved);
    return;
  }
  // Without window-size pictures, the design-size ones are blended in design units under the DC's
  // own transform.
  CBitmap* initial = bitmapDc->SelectObject(oldImage_);
  dc->AlphaBlend(0, offset_, w, h, bitmapDc, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(255 - a), 0});
  bitmapDc->SelectObject(newImage_);
  dc->AlphaBlend(0, y, w, h, bitmapDc, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(a), 0});
  bitmapDc->SelectObject(initial);
}

bool CFadeList::DrawPixels(uint32_t* client, int stride, const RECT& area) {
  const int cx = clientSize_.cx, cy = clientSize_.cy;
  const Pixels from = PixelsOf(oldShown_), to = PixelsOf(newShown_);
  // The blend is told both pictures are cx by cy, so one of another size would be read out of
  // bounds. Returning false before anything is written lets the caller draw another way.
  if (!DrawsEveryPixel() || from.bits == nullptr || to.bits == nullptr || from.width != cx || from.height != cy ||
      to.width != cx || to.height != cy) {
    return false;
  }
  const auto [a, y] = Step();
  // The area is clipped to the client size, so nothing outside it is written.
  CrossFade(client, stride, std::max<int>(area.left, 0), std::max<int>(area.top, 0), std::min<int>(area.right, cx),
            std::min<int>(area.bottom, cy), CrossFadeImage{from.bits, from.stride, DeviceRow(offset_)},
            CrossFadeImage{to.bits, to.stride, DeviceRow(y)}, cx, cy, a);
  return true;
}

// The paint buffer is a section the tick's one pass reaches, so the pictures made, it is set whole.
bool CFadeList::DrawsEveryPixel() const {
  return timer_ != 0 && oldImage_ != nullptr && newImage_ != nullptr && oldShown_ != nullptr && newShown_ != nullptr &&
         clientSize_.cx > 0 && clientSize_.cy > 0 && !HasBackgroundUnder();
}

void CFadeList::Tick() {
  // The speed drops from 20 to 15, 10 and then 5, and stays there, so it never reaches zero and
  // its sign keeps telling Step the direction. With a slide of 50, a downward run goes 15, 25, 30
  // and on by fives to 50; the tick that makes 55 ends it.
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
  // Needed on the last tick as well: with timer_ at 0, that paint shows the real rows in place of
  // the pictures.
  Invalidate(FALSE);
}

LRESULT CFadeList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      // A tick still queued after the timer was killed finds timer_ at 0 and goes to the base.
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
