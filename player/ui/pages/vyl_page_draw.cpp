// The page's paint pass: the whole page drawn into one memory bitmap (bar backgrounds, title,
// subtitle, clock, resize grip, video frame), the controls' snapshots of it, one copy out.
#include <algorithm>
#include <cstring>

#include "platform/mfc/ctime.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/base/locale_utils.h"
#include "player/base/log_tracker.h"
#include "player/ui/controls/common_control.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/images.h"
#include "skin/strings.h"

namespace {

// A COLORREF keeps red in its lowest byte, while TRIVERTEX wants 16-bit channels, so each byte
// moves to the upper half: 173 (0xAD) becomes 0xAD00.
TRIVERTEX Vertex(int x, int y, COLORREF rgb) {
  return TRIVERTEX{x, y, static_cast<COLOR16>((rgb & 0xFF) << 8), static_cast<COLOR16>(((rgb >> 8) & 0xFF) << 8),
                   static_cast<COLOR16>(((rgb >> 16) & 0xFF) << 8), 0};
}

// The two vertices are opposite corners of one rectangle, and mode decides whether the colour runs
// across or down. Coordinates are logical, so this works both in plain window pixels and under the
// page's scaling transform.
void Gradient(CDC* dc, int x0, int y0, COLORREF c0, int x1, int y1, COLORREF c1, DWORD mode) {
  TRIVERTEX v[2] = {Vertex(x0, y0, c0), Vertex(x1, y1, c1)};
  GRADIENT_RECT r{0, 1};
  dc->GradientFill(v, 2, &r, 1, mode);
}

// Edges are half-open: rectangles that only touch, one ending at 53 and the other starting at 53,
// do not intersect.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The struct starts zeroed, so a failed query gives a 0 by 0 size. The bitmap pointer must not be
// null.
SIZE BitmapSize(CBitmap* bitmap) {
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, info.bmHeight};
}

// Stretches the whole bitmap to w by h using its own alpha channel; AC_SRC_ALPHA expects colours
// already multiplied by alpha. The old bitmap is selected back before the source dc goes, which
// frees this one for its next use.
void Blend(CDC* dc, CBitmap* bitmap, int x, int y, int w, int h) {
  CDC source;
  source.CreateCompatibleDC(dc);
  CBitmap* old = source.SelectObject(bitmap);
  const SIZE size = BitmapSize(bitmap);
  dc->AlphaBlend(x, y, w, h, &source, 0, 0, size.cx, size.cy, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  source.SelectObject(old);
}

// Like Blend, but for bitmaps without alpha: pixels equal to key are left out and the target shows
// through there.
void KeyBlt(CDC* dc, CBitmap* bitmap, int x, int y, int w, int h, COLORREF key) {
  CDC source;
  source.CreateCompatibleDC(dc);
  CBitmap* old = source.SelectObject(bitmap);
  const SIZE size = BitmapSize(bitmap);
  dc->TransparentBlt(x, y, w, h, &source, 0, 0, size.cx, size.cy, key);
  source.SelectObject(old);
}

// The main window's page paints draw into one buffer of the window's size, kept between paints
// and made again when the size changes. `owner` is the page whose drawing it holds; another page
// draws all of it before drawing parts.
struct BackBuffer {
  CBitmap bitmap;
  SIZE size{};
  // Only compared with a page's address, never followed.
  const CVylPage* owner = nullptr;
  CBitmap black;  // one pixel, stretched to darken behind a modal box
};

BackBuffer& Back() {
  static BackBuffer* back = [] {
    auto* made = new BackBuffer;  // kept to the end: gdi objects must not go in exit handlers
    made->black.CreateBitmap(1, 1, 1, 32, nullptr);
    return made;
  }();
  return *back;
}

// Keeps the exact bits of the scale so that small changes still count: a plain cast to an integer
// would turn both 1.25 and 1.5 into 1.
uintptr_t ScaleMark(float scale) {
  uint32_t bits = 0;
  std::memcpy(&bits, &scale, sizeof bits);
  return bits;
}

}  // namespace

// Makes the next DrawPage of whichever page draw everything. Without it, a new page object at the
// same address could pass for the owner of the old pixels.
void CVylPage::ForgetBackBuffer() {
  if (Back().owner == this) Back().owner = nullptr;
}

// Controls are placed once, before the first drawing, because DrawPage takes their snapshots. This
// happens even when the paint rectangle is empty.
void CVylPage::OnPaint(CDC* paintDc, const RECT& paint) {
  if (!controlsPlaced_) {
    PlaceCtrls();
    controlsPlaced_ = TRUE;
  }
  if (!IsRectEmpty(&paint)) DrawPage(paintDc, paint);
}

// Works in two coordinate systems. Bar backgrounds and OnDrawUnscaled use window pixels; then a
// world transform lets the bars, OnDraw, the video frame and the control snapshots use design
// units. After the transform is undone come the OSD items, the copy to the window and the dimming
// behind a modal box. Finally the looks of the fully drawn bands are recorded.
void CVylPage::DrawPage(CDC* dc, const RECT& paint) {
  RECT client{};
  GetClientRect(&client);
  const int W = client.right - client.left;
  const int H = client.bottom - client.top;
  if (W <= 0 || H <= 0) return;
  const int T = static_cast<int>(static_cast<float>(layoutValues_.topBarHeight) * scaleY_);
  BackBuffer& back = Back();
  // The size is zeroed when creation fails, so the next paint, whose width and height are above
  // zero, tries again.
  if (back.size.cx != W || back.size.cy != H || back.bitmap.m_hObject == nullptr) {
    back.bitmap.DeleteObject();
    if (!back.bitmap.CreateCompatibleBitmap(dc, W, H)) {
      back.size = SIZE{};
      return;
    }
    back.size = SIZE{W, H};
    // A new bitmap holds no page's drawing, so clearing the owner forces a full draw below.
    back.owner = nullptr;
  }
  // What is drawn: the paint rectangle, all of the page when the buffer holds another page (or
  // nothing yet), and the whole of every control it meets, whose snapshot must be the page's now.
  RECT render = paint;
  if (back.owner != this) render = RECT{0, 0, W, H};
  if (layout_ != nullptr) {
    // Placements are in design units, so the area is converted once before the loop. Render then
    // grows only by controls that meet the original area, not by those that meet the grown one.
    RECT design = render;
    UnscaleRect(&design);
    for (const PageCtrl& c : controls_) {
      if (!c.control->IsWindowVisible()) continue;
      UiPlacementInfo place{};
      if (!layout_->GetPlacement(static_cast<unsigned>(c.layoutIndex), place)) continue;
      RECT r{place.x, place.y, place.x + place.width, place.y + place.height};
      if (!Intersects(r, design)) continue;
      ScaleRect(&r, &r);
      UnionRect(&render, &render, &r);
    }
  }
  // The union with scaled control rectangles can reach past the window, and so past the bitmap.
  IntersectRect(&render, &render, &client);
  back.owner = this;

  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* oldSurface = memory.SelectObject(&back.bitmap);
  // Everything outside render is kept from earlier paints; the clip stops the full-width gradients
  // and images below from drawing over it.
  memory.IntersectClipRect(&render);
  // The drawn part starts as a fresh bitmap would: every byte zero.
  Gradient(&memory, render.left, render.top, 0, render.right, render.bottom, 0, GRADIENT_FILL_RECT_V);

  // Must run before the world transform is set: it multiplies by the scale itself, and its sizes
  // would otherwise be scaled twice.
  if (backgroundShown_ && T < render.bottom) DrawBottomBarBackground(&memory, RECT{0, T, W, H});
  OnDrawUnscaled(&memory, &render);

  const int saved = memory.SaveDC();
  // SetWorldTransform works only in the advanced graphics mode, so this has to come first.
  memory.SetGraphicsMode(GM_ADVANCED);
  // From here drawing is in design units: with a scaleX_ of 0.5, x = 1050 lands on window column
  // 525.
  const XFORM scale{scaleX_, 0.0f, 0.0f, scaleY_, 0.0f, 0.0f};
  memory.SetWorldTransform(&scale);
  memory.SetBkMode(TRANSPARENT);
  memory.SetStretchBltMode(COLORONCOLOR);
  // Computed again, because render has grown since the first conversion.
  RECT design = render;
  UnscaleRect(&design);
  if (backgroundShown_) {
    if (render.top < T) DrawTopBar(&memory);
    if (T < render.bottom) DrawBottomBar(&memory);
  }
  OnDraw(&memory, &design);
  DrawNoFramePart(&memory);

  IPageFrame* frame = GetFrame();
  // 53 is the frame's usual left edge; nothing is drawn when the repainted area ends above or left
  // of where the frame starts.
  if (layoutValues_.videoFrameTop < design.bottom && design.right > 53 && videoFrameShown_) {
    // The bitmap for the current focus state is used or none at all; a missing focus image does
    // not fall back to the plain one.
    CBitmap* bitmap = frame != nullptr && frame->IsVideoWndFocused() ? videoFocusFrameBitmap_.get()
                                                                      : videoFrameBitmap_.get();
    if (bitmap != nullptr) {
      const SIZE size = BitmapSize(bitmap);
      const int w = static_cast<int>(static_cast<float>(size.cx) * layoutValues_.imageScale);
      const int h = static_cast<int>(static_cast<float>(size.cy) * layoutValues_.imageScale);
      int x = 53, y = layoutValues_.videoFrameTop;
      // Language 1025 moves the frame to x = 1051 and, through the else, leaves out the 30 unit
      // shift downwards.
      if (frame != nullptr && frame->GetCurrentLanguage() == 1025) {
        x = 1051;
      } else if (wizardStep_ ||
                 (linker_ != nullptr && linker_->GetActivePageId() == 25 && frame != nullptr && frame->GetAspectIndex() == 2)) {
        y += 30;
      }
      // Magenta pixels in the frame image are the transparent ones, so the page stays visible
      // there.
      KeyBlt(&memory, bitmap, x, y, w, h, 0x00FF00FF);
    }
  }

  // The snapshot comes after the background and the video frame so that it contains both, and the
  // scroll bar is then invalidated to repaint over it.
  if (vScrollBar_ != nullptr && vScrollBar_->m_hWnd != nullptr && vScrollBar_->IsWindowVisible() &&
      Intersects(scrollBarRect_, design)) {
    const POINT at{1050, 300};
    vScrollBar_->CaptureBackground(&memory, &at);
    vScrollBar_->Invalidate(TRUE);
  }
  if (layout_ != nullptr) {
    // Uses the same visibility and placement tests as the loop that widened render. Positions are
    // passed in design units because the transform is still active on the memory dc.
    for (const PageCtrl& c : controls_) {
      if (!c.control->IsWindowVisible()) continue;
      UiPlacementInfo place{};
      if (!layout_->GetPlacement(static_cast<unsigned>(c.layoutIndex), place)) continue;
      const RECT r{place.x, place.y, place.x + place.width, place.y + place.height};
      if (!Intersects(r, design)) continue;
      const POINT at{place.x, place.y};
      c.control->CaptureBackground(&memory, &at);
      c.control->Invalidate(TRUE);
    }
  }
  // The final copy uses window pixels, so the transform has to be gone by then. The OSD items come
  // after the snapshots and are therefore not part of any control's background.
  memory.RestoreDC(saved);
  DrawOsdItems(&memory, design);

  const int w = paint.right - paint.left;
  const int h = paint.bottom - paint.top;
  // Only the requested rectangle is copied out, even when render was larger; the rest waits in the
  // kept buffer.
  dc->BitBlt(paint.left, paint.top, w, h, &memory, paint.left, paint.top, SRCCOPY);
  // The kept bitmap must leave this dc before the dc is destroyed, as the next paint selects it
  // into another one.
  memory.SelectObject(oldSurface);
  if (frame != nullptr && frame->IsModalBoxOpen()) {
    // Darkened on the way out, so the kept buffer stays the page itself: black at constant
    // alpha 100, one black pixel stretched over the paint rectangle.
    CDC dark;
    dark.CreateCompatibleDC(dc);
    CBitmap* old = dark.SelectObject(&back.black);
    // The last 0 switches off per-pixel alpha, so only the constant counts: at 100 of 255, the
    // page keeps 155/255 of its brightness.
    dc->AlphaBlend(paint.left, paint.top, w, h, &dark, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 100, 0});
    dark.SelectObject(old);
  }

  // The bands drawn whole now show what their timers compare against.
  auto covers = [&render](const RECT& r) {
    // Tests containment, not overlap: a band drawn only in part keeps its earlier look.
    return render.left <= r.left && render.top <= r.top && r.right <= render.right && r.bottom <= render.bottom;
  };
  RECT top{0, 0, kDesignWidth, layoutValues_.topBarHeight};
  ScaleRect(&top, &top);
  // Render was cut to the client area, so each band is cut the same way; otherwise a band reaching
  // past the window could never count as covered.
  IntersectRect(&top, &top, &client);
  if (covers(top)) paintedTopBar_ = std::make_unique<BandLook>(TopBarLook());
  RECT lower{0, layoutValues_.topBarHeight, kDesignWidth, kDesignHeight};
  ScaleRect(&lower, &lower);
  IntersectRect(&lower, &lower, &client);
  if (covers(lower)) paintedLowerArea_ = std::make_unique<BandLook>(LowerAreaLook());
  RECT clockBand = ClockBandDesignRect();
  ScaleRect(&clockBand, &clockBand);
  IntersectRect(&clockBand, &clockBand, &client);
  // Takes the text that was really drawn. Asking for the clock again here could give the next
  // second, which is not on the screen.
  if (covers(clockBand)) paintedClockBand_ = std::make_unique<BandLook>(ClockBandLook(drawnClock_));
}

// Gathers what the top bar's picture depends on into one comparable value. Bitmaps and the font
// are represented by their addresses, and a hidden title counts as empty text, so changing it
// while hidden makes no difference.
CVylPage::BandLook CVylPage::TopBarLook() {
  IPageFrame* frame = GetFrame();
  const bool modal = frame != nullptr && frame->IsModalBoxOpen();
  return BandLook{titleVisible_ ? title_ : CString(),
                  {static_cast<uintptr_t>(backgroundShown_), static_cast<uintptr_t>(titleImageShown_),
                   static_cast<uintptr_t>(titleVisible_), reinterpret_cast<uintptr_t>(titleImageBitmap_.get()),
                   reinterpret_cast<uintptr_t>(titleFrameBitmap_.get()), reinterpret_cast<uintptr_t>(titleEndBitmap_.get()),
                   reinterpret_cast<uintptr_t>(titleFont_.get()), static_cast<uintptr_t>(titleImagePos_.x),
                   static_cast<uintptr_t>(titleImagePos_.y), modal, ScaleMark(scaleX_), ScaleMark(scaleY_)}};
}

// The clock is passed in so that the paint pass can record the exact text it drew. A visible
// subtitle follows after a line break, so a change in either text alters the look.
CVylPage::BandLook CVylPage::ClockBandLook(const CString& clock) {
  CString text = clock;
  if (subtitleVisible_) text += CString(u"\n") + subtitle_;
  return BandLook{text,
                  {static_cast<uintptr_t>(showDate_), static_cast<uintptr_t>(showTime_),
                   static_cast<uintptr_t>(subtitleVisible_), reinterpret_cast<uintptr_t>(subtitleFont_.get())}};
}

// Carries no text, since the clock and subtitle belong to ClockBandLook. Video focus counts only
// while the frame is shown; otherwise it would change the look without changing the picture.
CVylPage::BandLook CVylPage::LowerAreaLook() {
  IPageFrame* frame = GetFrame();
  const bool modal = frame != nullptr && frame->IsModalBoxOpen();
  const bool videoFocus = frame != nullptr && videoFrameShown_ && frame->IsVideoWndFocused();
  const bool maximized = frame != nullptr && frame->IsWindowMaximized();
  return BandLook{CString(),
                  {static_cast<uintptr_t>(backgroundShown_), static_cast<uintptr_t>(bottomBarStyle_),
                   static_cast<uintptr_t>(videoFrameShown_), videoFocus, maximized, modal,
                   reinterpret_cast<uintptr_t>(resizeGripBitmap_.get()), ScaleMark(scaleX_), ScaleMark(scaleY_)}};
}

RECT CVylPage::ClockBandDesignRect() const {
  return RECT{0, layoutValues_.topBarHeight, kDesignWidth, layoutValues_.topBarHeight + layoutValues_.subtitleBandHeight};
}

// Paints in window pixels and scales its own heights. The order matters: the solid strip comes
// first, the thin grey line then covers its top rows, and the large gradient starts below the
// strip.
void CVylPage::DrawBottomBarBackground(CDC* dc, const RECT& band) {
  const int w = band.right - band.left;
  const int h = band.bottom - band.top;
  const int S = static_cast<int>(static_cast<float>(layoutValues_.subtitleBandHeight) * scaleY_);
  // The constant is in blue, green, red order, so this is RGB(37, 111, 198).
  dc->FillSolidRect(band.left, band.top, w, S, 0x00C66F25);
  const int wide = static_cast<int>(1280.0f * scaleX_);
  // The line is 5 design units high, truncated after adding: with band.top 100 and scaleY_ 0.75 it
  // ends at 103.
  const int lineBottom = static_cast<int>(static_cast<float>(band.top) + scaleY_ * 5.0f);
  // Two gradients meet in the middle, so the line is brightest at the centre and fades evenly
  // towards both ends.
  Gradient(dc, 0, band.top, RGB(173, 173, 173), wide / 2, lineBottom, RGB(231, 231, 231), GRADIENT_FILL_RECT_H);
  Gradient(dc, wide / 2, band.top, RGB(231, 231, 231), wide, lineBottom, RGB(173, 173, 173), GRADIENT_FILL_RECT_H);
  if (!bottomBarStyle_) {
    // White labels of the first row lie on its top: dark enough there for 4.5:1 (a lighter blue
    // gave them 4.2:1).
    Gradient(dc, 0, band.top + S, RGB(18, 110, 228), w, band.top + S + h, RGB(7, 49, 111), GRADIENT_FILL_RECT_V);
  } else {
    // Down to the band's end like the plain style, not to its height, which left a black strip.
    Gradient(dc, 0, band.top + S, RGB(40, 136, 249), w, band.top + S + h, RGB(21, 46, 86), GRADIENT_FILL_RECT_V);
    // Measured from the top of the window, not from the top of the band.
    const int L = static_cast<int>(static_cast<float>(layoutValues_.lowerGradientTop) * scaleY_);
    // Its height is a share of the window's (234 of 1024) in every aspect.
    const float windowShare = static_cast<float>(band.bottom) / static_cast<float>(kDesignHeight);
    // Down to the window's bottom at least: the share's rounding left a row or two of the upper
    // gradient's colour under it at 720 and 1080 lines.
    const int lowerEnd = std::max(L + static_cast<int>(windowShare * 234.0f), static_cast<int>(band.bottom));
    // At 720 lines the share is 720 / 1024 * 234 = 164.5, cut to 164 rows; the maximum above makes
    // up for such lost fractions.
    Gradient(dc, 0, L, RGB(15, 36, 63), w, lowerEnd, RGB(10, 23, 43), GRADIENT_FILL_RECT_V);
  }
}

// Runs under the scaling transform, so sizes are design units. With the title image switched off,
// the plain gradient remains and the title text is left out as well.
void CVylPage::DrawTopBar(CDC* dc) {
  Gradient(dc, 0, 0, RGB(1, 16, 37), kDesignWidth, layoutValues_.topBarHeight, RGB(2, 103, 247), GRADIENT_FILL_RECT_V);
  if (!titleImageShown_) return;
  // One title frame and end image serve every aspect: made for 5:4, they are drawn at the
  // aspect's image scale (the frame across its full width), so they end where the subtitle band
  // ends in every aspect instead of covering the first row of controls.
  if (titleFrameBitmap_ != nullptr) {
    const SIZE size = BitmapSize(titleFrameBitmap_.get());
    Blend(dc, titleFrameBitmap_.get(), 23, titleFrameTop_, size.cx,
          static_cast<int>(static_cast<float>(size.cy) * layoutValues_.imageScale));
  }
  if (titleImageBitmap_ != nullptr) {
    const SIZE size = BitmapSize(titleImageBitmap_.get());
    const float s = layoutValues_.imageScale;
    Blend(dc, titleImageBitmap_.get(), titleImagePos_.x, static_cast<int>(static_cast<float>(titleImagePos_.y) * s),
          static_cast<int>(static_cast<float>(size.cx) * s), static_cast<int>(static_cast<float>(size.cy) * s));
  }
  // Selected before DrawTitle, which measures the text with the font currently in the dc.
  CFont* old = titleFont_ != nullptr ? dc->SelectObject(titleFont_.get()) : nullptr;
  dc->SetTextColor(0xFFFFFF);
  DrawTitle(dc, DT_RIGHT);
  if (old != nullptr) dc->SelectObject(old);
}

void CVylPage::DrawTitle(CDC* dc, UINT format) {
  if (!titleVisible_) return;
  const CSize extent = dc->GetTextExtent(title_);
  // Centres the text in the title band: a band from 20 to 80 with text 30 high gives (100 - 30) /
  // 2 = 35.
  const int y = (titleBandTop_ + titleBandBottom_ - extent.cy) / 2;
  // The right edge is fixed at 1010 and the left edge follows the text width, so a longer title
  // grows to the left.
  RECT text{kDesignWidth - extent.cx - 270, y, 1010, y + extent.cy};
  dc->DrawText(title_, &text, format);
  if (titleEndBitmap_ != nullptr) {
    const SIZE image = BitmapSize(titleEndBitmap_.get());
    const float s = layoutValues_.imageScale;
    const SIZE size{static_cast<LONG>(static_cast<float>(image.cx) * s), static_cast<LONG>(static_cast<float>(image.cy) * s)};
    // The end image sits 5 units before the text and moves with its left edge; it is centred in
    // the same band by its scaled height.
    Blend(dc, titleEndBitmap_.get(), text.left - 5 - size.cx, (titleBandTop_ + titleBandBottom_ - size.cy) / 2,
          size.cx, size.cy);
  }
}

// Clock and subtitle share one font and white text; both are measured with the font selected here,
// so it must be set first. The old font and colour are put back for later drawing.
void CVylPage::DrawBottomBar(CDC* dc) {
  CFont* old = subtitleFont_ != nullptr ? dc->SelectObject(subtitleFont_.get()) : nullptr;
  const COLORREF oldColor = dc->SetTextColor(0xFFFFFF);
  DrawClock(dc, DT_RIGHT);
  DrawSubtitle(dc, DT_LEFT);
  if (old != nullptr) dc->SelectObject(old);
  dc->SetTextColor(oldColor);
  IPageFrame* frame = GetFrame();
  // A maximized window shows no resize grip. Its bottom edge follows the aspect's own design
  // height, while its right edge uses the common design width.
  if (resizeGripBitmap_ != nullptr && (frame == nullptr || !frame->IsWindowMaximized())) {
    const SIZE size = BitmapSize(resizeGripBitmap_.get());
    KeyBlt(dc, resizeGripBitmap_.get(), kDesignWidth - size.cx, layoutValues_.aspectDesignHeight - size.cy, size.cx,
           size.cy, colorKey_);
  }
}

// Centres a line of text in the subtitle band: a band of 40 and text of 24 start 8 below the
// band's top. Taller text gets the whole band, which avoids a negative offset that would reach
// into the top bar.
RECT CVylPage::BandRect(int textHeight, int left, int right) const {
  const int top = layoutValues_.topBarHeight;
  const int band = layoutValues_.subtitleBandHeight;
  if (textHeight > band) return RECT{left, top, right, top + band};
  const int y = top + (band - textHeight) / 2;
  return RECT{left, y, right, y + textHeight};
}

// Gives an empty string when both date and time are off. In frame state 3 it gives the time
// elapsed since recording began, or nothing if the start time cannot be read; otherwise the
// current date, time or both.
CString CVylPage::GetClockText() {
  CString text;
  if (!showDate_ && !showTime_) return text;
  IPageFrame* frame = GetFrame();
  if (frame != nullptr && frame->GetCurrentState() == 3) {
    int64_t start = 0;
    if (frame->GetRecordStartTime(start)) {
      // CTime counts in seconds, so the start value has to be in seconds on the same clock.
      const LONGLONG span = CTime::GetCurrentTime().GetTime() - start;
      const CTimeSpan elapsed(span);
      text.Format(u"%02d:%02d:%02d", static_cast<int>(elapsed.GetHours()), static_cast<int>(elapsed.GetMinutes()),
                  static_cast<int>(elapsed.GetSeconds()));
    }
    return text;
  }
  // In the player's language, not the C library's.
  using KORVAN::UTIL::TimeTextParts;
  const TimeTextParts parts =
      showDate_ && showTime_ ? TimeTextParts::kDateAndTime : (showDate_ ? TimeTextParts::kDate : TimeTextParts::kTime);
  // Without a frame the language falls back to 1033, US English.
  const int language = frame != nullptr ? frame->GetCurrentLanguage() : 1033;
  return KORVAN::UTIL::LocalTimeText(CTime::GetCurrentTime(), static_cast<KORVAN::UTIL::LocaleId>(language), parts);
}

// Remembers the drawn text in drawnClock_ for ClockBandLook, and empties it when there is nothing
// to show so that no old time lingers there.
void CVylPage::DrawClock(CDC* dc, UINT format) {
  if (!showDate_ && !showTime_) {
    drawnClock_ = CString();
    return;
  }
  const CString text = GetClockText();
  drawnClock_ = text;
  const CSize extent = dc->GetTextExtent(text);
  RECT r = BandRect(extent.cy, 0, kDesignWidth - 25);
  dc->DrawText(text, &r, format);
}

void CVylPage::DrawSubtitle(CDC* dc, UINT format) {
  if (noFramePart_) {
    // The words take the subtitle's place, left of the clock.
    if (!ownTextsShown_) return;
    const CString words = NoFramePartWords();
    const CSize extent = dc->GetTextExtent(words);
    const CString clock = GetClockText();
    // Reserves the clock's width plus a gap of 25, or nothing for an empty clock. With a clock 100
    // wide the words must end 150 before the right edge, and longer words are cut with an
    // ellipsis.
    const int clockWidth = clock.IsEmpty() ? 0 : static_cast<int>(dc->GetTextExtent(clock).cx) + 25;
    RECT r = BandRect(extent.cy, 25, kDesignWidth - 25 - clockWidth);
    dc->DrawText(words, &r, format | DT_SINGLELINE | DT_END_ELLIPSIS);
    return;
  }
  if (!subtitleVisible_) return;
  const CSize extent = dc->GetTextExtent(subtitle_);
  RECT r = BandRect(extent.cy, 25, 25 + extent.cx);
  dc->DrawText(subtitle_, &r, format);
}

// Acts only on the first call: the flag prevents repeated log lines and repaints. The whole main
// window is invalidated because the flag changes what DrawSubtitle and DrawNoFramePart draw.
void CVylPage::SayNoFramePart() const {
  if (noFramePart_) return;
  noFramePart_ = true;
  if (logger_ != nullptr) KORVAN::LOG::LogError(logger_, u"Page %d: the window has no part for it", pageId_);
  if (CWnd* main = GetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->Invalidate(FALSE);
}

CString CVylPage::NoFramePartWords() {
  return Text(skin::str::kThisPageIsNotAvailable, u"This page is not available in this window: nothing here is read or stored.");
}

void CVylPage::DrawNoFramePart(CDC* dc) {
  // A page with its background says it in the subtitle band (DrawSubtitle); one without (the
  // full-video pages) gets a band of its own under the top bar.
  if (!noFramePart_ || !ownTextsShown_ || backgroundShown_) return;
  const int top = layoutValues_.topBarHeight;
  RECT band{0, top, kDesignWidth, top + layoutValues_.subtitleBandHeight};
  dc->FillSolidRect(&band, 0x00202020);
  CFont* old = subtitleFont_ != nullptr && subtitleFont_->m_hObject != nullptr ? dc->SelectObject(subtitleFont_.get()) : nullptr;
  const COLORREF oldColor = dc->SetTextColor(0x00FFFFFF);
  // DT_VCENTER takes effect only together with DT_SINGLELINE.
  dc->DrawText(NoFramePartWords(), &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  dc->SetTextColor(oldColor);
  if (old != nullptr) dc->SelectObject(old);
}

// Loads the images once; after a title image is set, later calls return at once, even with another
// id. If the title image fails to load, its position stays unchanged and the next call tries
// again.
void CVylPage::SetTitleImage(int imageId) {
  if (titleImageBitmap_ != nullptr) return;
  IPageFrame* frame = GetFrame();
  titleImageBitmap_.reset(LoadAlphaBitmap(imageId));
  titleFrameBitmap_.reset(LoadAlphaBitmap(frame != nullptr && frame->IsCjkLanguage() ? skin::img::kVylPageTitleFrameCJK
                                                                                    : skin::img::kVylPageTitleFrame));
  titleEndBitmap_.reset(LoadAlphaBitmap(skin::img::kVylPageTitleEnd));
  if (titleImageBitmap_ == nullptr) return;
  const SIZE size = BitmapSize(titleImageBitmap_.get());
  // Centred between x = 1036 and the right edge.
  const int offset = kDesignWidth - size.cx - 1036;
  // Rounds down for negative offsets too, where plain division would round towards zero: -5 gives
  // -3, not -2, while 5 gives 2.
  titleImagePos_.x = (offset >= 0 ? offset / 2 : -((-offset + 1) / 2)) + 1036;
  using namespace skin::img;
  // These heights are design values before image scaling; DrawTopBar multiplies them by the
  // aspect's image scale.
  switch (imageId) {
    case kMainPageTVIcon: case kMainPageRadioIcon: case kTvMainPageCaptureTitleImage: titleImagePos_.y = 71; break;
    case kMainPageVideoIcon: titleImagePos_.y = 82; break;
    case kMusicFsPathPageTitleImage: titleImagePos_.y = 79; break;
    case kPicFsPathPageTitleImage: titleImagePos_.y = 73; break;
    case kMainPageSettingsIcon: titleImagePos_.y = 61; break;
    default: titleImagePos_.y = layoutValues_.titleImageTop; break;
  }
}

// Shared by title and subtitle. A string id of 0 keeps the present text and only switches
// visibility. The messages stand for, in order: no resource holder, string not found, and nothing
// to show.
void CVylPage::ShowBkgText(BOOL show, int stringId, CString& text, BOOL& visible, const char16_t* const messages[3]) {
  if (stringId != 0) {
    CResHolder* holder = GetResHolder();
    if (holder == nullptr) {
      if (logger_ != nullptr) KORVAN::LOG::LogError(logger_, messages[0]);
    } else {
      CString loaded;
      if (holder->LoadStrById(stringId, loaded, u"")) {
        // Replaced only after a successful load, so a failed one keeps the old text, which is then
        // still shown if show is set.
        text = loaded;
        visible = TRUE;
      } else if (logger_ != nullptr) {
        KORVAN::LOG::LogError(logger_, messages[1], stringId);
      }
    }
  }
  if (show) {
    if (!text.IsEmpty()) {
      visible = TRUE;
    } else if (logger_ != nullptr) {
      KORVAN::LOG::LogError(logger_, messages[2]);
    }
  } else {
    // Overrides the TRUE set by a successful load, so a new text can be stored while staying
    // hidden.
    visible = FALSE;
  }
}

void CVylPage::ShowBkgTitle(BOOL show, int stringId) {
  static const char16_t* const kMessages[3] = {
      u"ShowBkgTitle: LoadStrById failed, ResHolder maybe not ready.",
      u"ShowBkgTitle: LoadStrById failed, String ID: %d is not exist.",
      u"ShowBkgtitle: m_bVisibleSubtitle length is zero."};
  ShowBkgText(show, stringId, title_, titleVisible_, kMessages);
}

void CVylPage::ShowBkgSubtitle(BOOL show, int stringId) {
  static const char16_t* const kMessages[3] = {
      u"ShowBkgSubtitle: LoadStrById failed, ResHolder maybe not ready.",
      u"ShowBkgSubtitle: LoadStrById failed, String ID: %d is not exist.",
      u"ShowBkgSubtitle: m_bVisibleSubtitle length is zero."};
  ShowBkgText(show, stringId, subtitle_, subtitleVisible_, kMessages);
}

// The flag is stored at once, but the bitmaps load only when the main window exists. A call made
// before that leaves them null, which DrawPage tolerates, and a later call with show set loads
// them. Each bitmap already loaded is kept.
void CVylPage::SetVideoFrame(BOOL show) {
  videoFrameShown_ = show;
  if (!show || GetMainWnd() == nullptr || GetMainWnd()->m_hWnd == nullptr) return;
  if (videoFrameBitmap_ == nullptr) {
    videoFrameBitmap_.reset(LoadBitmap(skin::img::kVylPageVideoFrame));
    if (videoFrameBitmap_ == nullptr && logger_ != nullptr) {
      KORVAN::LOG::LogError(logger_, u"ERROR: video frame image loading failed.");
    }
  }
  if (videoFocusFrameBitmap_ == nullptr) {
    videoFocusFrameBitmap_.reset(LoadBitmap(skin::img::kVylPageVideoFocusFrame));
    if (videoFocusFrameBitmap_ == nullptr && logger_ != nullptr) {
      KORVAN::LOG::LogError(logger_, u"ERROR: video focus frame image loading failed.");
    }
  }
}

// Cuts the visible controls out of the clip so that drawing on the dc does not paint over them.
// Rectangles are converted from screen to the main window's client coordinates, so the dc must use
// those too.
void CVylPage::ExcludeCtrlsFromClip(CDC* dc) {
  CWnd* main = GetMainWnd();
  if (main == nullptr) return;
  for (const PageCtrl& c : controls_) {
    if (!c.control->IsWindowVisible()) continue;
    RECT r;
    c.control->GetWindowRect(&r);
    main->ScreenToClient(&r);
    dc->ExcludeClipRect(&r);
  }
}
