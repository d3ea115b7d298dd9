/*
 * Builds a fading shadow from faint layers, each shifted one unit further right and down.
 * OnDesignSizeChanged keeps the face smaller than the control by the shadow's size, which leaves
 * the strip where the shadow shows. DrawUnder composes background and layers in a memory bitmap
 * and copies the result back at once.
 */
#include "player/ui/controls/basic/shade_button.h"

IMPLEMENT_DYNAMIC(CShadeButton, CEffectButton)

CShadeButton::CShadeButton(bool rounded) : rounded_(rounded) {}

void CShadeButton::OnDesignSizeChanged() {
  // A control of 200 by 80 with its face at 0, 0 gets a face of 192 by 67.
  hitRect_ = RECT{hitRect_.left, hitRect_.top, designSize_.cx - shadowWidth_, designSize_.cy - shadowHeight_};
  textRect_ = RECT{hitRect_.left + 10, hitRect_.top + 10, hitRect_.right - 10, hitRect_.bottom - 10};
}

void CShadeButton::DrawUnder(CDC* dc, CDC* bitmapDc) {
  if (!IsShown(kFocused)) return;
  const int w = hitRect_.right - hitRect_.left;
  const int h = hitRect_.bottom - hitRect_.top;
  const int designW = designSize_.cx;
  const int designH = designSize_.cy;
  if (w <= 0 || h <= 0) return;

  // The band along the right and bottom edges of the face.
  CRgn outline, inner, shadow;
  if (rounded_) outline.CreateRoundRectRgn(0, 0, w, h, 20, 20);
  else outline.CreateRectRgn(0, 0, w, h);
  inner.CreateRectRgn(0, 0, w - shadowWidth_, h - shadowHeight_);
  // CombineRgn needs an existing destination region, so an empty one is made first.
  shadow.CreateRectRgn(0, 0, 0, 0);
  shadow.CombineRgn(&outline, &inner, RGN_DIFF);

  CDC work;
  CBitmap under, grey;
  if (!work.CreateCompatibleDC(dc) || !under.CreateCompatibleBitmap(dc, designW, designH) ||
      !grey.CreateCompatibleBitmap(dc, designW, designH)) {
    return;
  }
  CBitmap* oldWork = work.SelectObject(&under);
  CBitmap* oldBitmap = bitmapDc->SelectObject(&grey);
  // What lies under the control, at design size.
  if (background_ != nullptr) {
    CDC source;
    if (source.CreateCompatibleDC(dc)) {
      CBitmap* oldSource = source.SelectObject(background_);
      work.SetStretchBltMode(COLORONCOLOR);
      if (hasExternalBackground_) {
        // An external background is copied unscaled from the control's offset in it; otherwise the
        // picture is stretched from client to design size.
        work.BitBlt(0, 0, designW, designH, &source, backgroundOffset_.left, backgroundOffset_.top, SRCCOPY);
      } else {
        work.StretchBlt(0, 0, designW, designH, &source, 0, 0, clientSize_.cx, clientSize_.cy, SRCCOPY);
      }
      source.SelectObject(oldSource);
    }
  } else {
    work.BitBlt(0, 0, designW, designH, dc, 0, 0, SRCCOPY);
  }
  work.SelectClipRgn(&shadow);
  // Fourteen passes for a height of 13: the first is black at alpha 18, the seventh grey 117 at
  // alpha 9, the last white at alpha 0, so the shadow fades outwards.
  for (int i = 0; i <= shadowHeight_; ++i) {
    const int g = i * 255 / shadowHeight_;
    bitmapDc->FillSolidRect(0, 0, designW, designH, static_cast<COLORREF>(g | (g << 8) | (g << 16)));
    shadow.OffsetRgn(1, 1);
    // Selecting a clip region copies it, so it must be selected again after each shift.
    work.SelectClipRgn(&shadow);
    const int alpha = (255 - i * 255 / shadowHeight_) / (shadowHeight_ + 1);
    work.AlphaBlend(0, 0, designW, designH, bitmapDc, 0, 0, designW, designH,
                    BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0});
  }
  work.SelectClipRgn(nullptr);
  dc->BitBlt(0, 0, designW, designH, &work, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected, so both are taken out before their destructors run.
  bitmapDc->SelectObject(oldBitmap);
  work.SelectObject(oldWork);
}
