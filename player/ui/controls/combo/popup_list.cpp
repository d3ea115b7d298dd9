/*
 * Draws a popup list in design units scaled to its window, and turns mouse and timer messages into
 * changes of the first visible row and the hot row. CreateList reaches Layout through WM_CREATE,
 * so design size, row count, direction and bitmaps must be set before it. A scroll step runs from
 * StartScroll through timer frames to EndScroll, where firstVisible_ finally moves; MoveHot and
 * DragThumb finish a running step before they move the view. Choosing or dismissing posts
 * kPopupListClose to the owner, with hotItem_ already naming the row to commit.
 */
#include "player/ui/controls/combo/popup_list.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/ui/cpaintdc.h"
#include "platform/mfc/ui/gdi_object.h"

namespace {

constexpr COLORREF kListBack = RGB(150, 150, 150);
// Pixels of this colour in the row pieces and arrows are left out when they are drawn.
constexpr COLORREF kPieceKey = RGB(255, 0, 255);
constexpr COLORREF kRowText = RGB(40, 40, 40);
constexpr COLORREF kHotText = RGB(0, 98, 243);
constexpr COLORREF kThumbLit = RGB(0, 85, 241);
constexpr COLORREF kThumbPlain = RGB(166, 166, 166);
// The gap and the top margin are design units, like all layout here until DeviceRect or the world
// transform scales them.
constexpr int kGap = 5;
constexpr int kTop = 10;

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT_PTR kMarqueeTimer = 2;
// The frames of one scroll step run on this timer instead of sleeping on the UI thread.
constexpr UINT_PTR kScrollTimer = 3;
constexpr UINT kFrameMs = 30;
// Design units the rows move per frame. With rows of 60 and a gap of 5, offsets 10 to 60 are drawn
// and the seventh tick, at 70, ends the step, about 210 ms after it began.
constexpr int kFrameStep = 10;

constexpr const WCHAR* kClassName = u"PopupList";

struct NamedColor {
  const char16_t* name;
  COLORREF color;
};
constexpr NamedColor kColorBars[] = {
    {u"ColorBar_Black", RGB(0, 0, 0)},       {u"ColorBar_Yellow", RGB(255, 255, 0)},
    {u"ColorBar_Green", RGB(0, 255, 0)},     {u"ColorBar_Red", RGB(255, 0, 0)},
    {u"ColorBar_Blue", RGB(0, 0, 255)},      {u"ColorBar_Magenta", RGB(255, 0, 255)},
    {u"ColorBar_Cyan", RGB(0, 255, 255)},    {u"ColorBar_White", RGB(255, 255, 255)},
};

// A missing bitmap measures 0 x 0, which DrawKeyed then skips. The height is taken without its
// sign.
SIZE BitmapSize(CBitmap* bitmap) {
  if (bitmap == nullptr) return SIZE{0, 0};
  BITMAP info{};
  bitmap->GetBitmap(&info);
  return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

void DrawKeyed(CDC* dc, CDC* bitmapDc, CBitmap* bitmap, int x, int y, int w, int h) {
  if (bitmap == nullptr || w <= 0 || h <= 0) return;
  const SIZE size = BitmapSize(bitmap);
  CBitmap* old = bitmapDc->SelectObject(bitmap);
  dc->TransparentBlt(x, y, w, h, bitmapDc, 0, 0, size.cx, size.cy, kPieceKey);
  // The piece must leave the DC again, because a bitmap can be selected into only one DC at a time
  // and the next call selects another.
  bitmapDc->SelectObject(old);
}

bool Meets(const RECT& a, const RECT& b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The window class is registered once per process; later lists find it and return early.
// DefWindowProcW is only the initial procedure, the messages are handled in
// CPopupList::WindowProc.
void RegisterListClass() {
  WNDCLASSEXW existing{};
  if (::GetClassInfoExW(nullptr, kClassName, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.lpszClassName = kClassName;
  ::RegisterClassExW(&wc);
}

}  // namespace

// Matches the mark anywhere in the text, while ColorBarColor wants the exact name. So
// "xColorBar_Red" is drawn as a swatch, but a grey one.
bool IsColorBar(const CString& text) { return text.Find(u"ColorBar_") >= 0; }

COLORREF ColorBarColor(const CString& text) {
  for (const NamedColor& c : kColorBars) {
    if (text.Compare(c.name) == 0) return c.color;
  }
  return RGB(150, 150, 150);
}

// The list keeps a pointer to the owner's vector and reads it at each use, so the vector must
// outlive the list. Since items may be removed meanwhile, indexes are checked against Count()
// before a text is read.
CPopupList::CPopupList(CWnd* owner, const std::vector<CString>* items) : owner_(owner), items_(items) {}

CPopupList::~CPopupList() {
  if (m_hWnd != nullptr) DestroyWindow();
  delete region_;
}

// The font stays the caller's: it is selected while painting and not deleted here, so it must live
// as long as the list draws with it.
CFont* CPopupList::SetFont(CFont* font) {
  CFont* previous = font_;
  font_ = font;
  return previous;
}

// Only the pointers are copied, so the bitmaps must stay alive while the list can paint.
void CPopupList::SetPieces(CBitmap* const pieces[kPieceCount], CBitmap* const arrows[kArrowCount]) {
  std::copy(pieces, pieces + kPieceCount, pieces_);
  std::copy(arrows, arrows + kArrowCount, arrows_);
}

// With 20 items and 6 rows the last first row is 14: scrolling down is possible from 0 to 13,
// scrolling up from 1 on.
void CPopupList::UpdateScrollFlags() {
  const int count = Count();
  if (visibleRows_ < count) {
    canScrollUp_ = firstVisible_ != 0;
    canScrollDown_ = firstVisible_ < count - visibleRows_;
  } else {
    // Everything shows: nothing to scroll, whatever a selection asked for.
    canScrollUp_ = canScrollDown_ = false;
  }
}

void CPopupList::SetCurSel(int index) {
  // A selection left past the end by a deletion selects nothing here.
  if (index < 0 || index >= Count()) return;
  // Remembered apart from the hot row, because a press outside the list goes back to this row
  // however far the keys or the mouse have moved since.
  initialSelection_ = index;
  MoveHot(index);
}

void CPopupList::MoveHot(int index) {
  // A step still running would move firstVisible_ again at its end and undo the position worked
  // out below.
  CompleteScroll();
  if (index < 0 || index >= Count()) return;
  hotItem_ = index;
  if (index < firstVisible_) {
    firstVisible_ = index;
  } else if (index >= firstVisible_ + visibleRows_) {
    // Scrolls just far enough to make the row the last visible one: with 6 rows, index 8 gives a
    // first row of 3.
    firstVisible_ = index - visibleRows_ + 1;
  }
  UpdateScrollFlags();
  if (m_hWnd != nullptr) Invalidate(FALSE);
}

BOOL CPopupList::CreateList(const RECT& screenRect) {
  RegisterListClass();
  // A top-level window takes no control id. Shown without taking the activation, so the focus
  // and the keys stay with the combo box, as a click on a row leaves them.
  if (!CreateEx(WS_EX_NOACTIVATE, kClassName, u"Popup List", WS_POPUP, screenRect, owner_, 0)) return FALSE;
  ShowWindow(SW_SHOWNA);
  return TRUE;
}

// Runs inside WM_CREATE, and its 0 lets the creation go on. It fixes the scale, the row height and
// the arrow rectangles once, then takes the mouse capture so that presses outside the list arrive
// here too and can dismiss it.
int CPopupList::Layout() {
  const LONG_PTR ex = GetExStyle();
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, rightToLeft ? (ex | WS_EX_LAYOUTRTL) : (ex & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL)));
  GetClientRect(&clientRect_);
  const int rows = std::max(visibleRows_, 1);
  if (designWidth > 0 && designHeight > 0) {
    scaleX_ = static_cast<float>(clientRect_.right) / static_cast<float>(designWidth);
    scaleY_ = static_cast<float>(clientRect_.bottom) / static_cast<float>(designHeight);
  }
  // Shares out what the two margins and the gaps leave: a design height of 405 with 6 rows gives
  // (405 - 20 - 25) / 6 = 60. Using at least one row avoids a division by zero.
  rowHeight_ = (designHeight - 2 * kTop - (rows - 1) * kGap) / rows;
  const SIZE up = BitmapSize(arrows_[kUp]);
  upRect_.right = designWidth - 7;
  upRect_.left = upRect_.right - up.cx;
  upRect_.top = kTop;
  upRect_.bottom = kTop + up.cy;
  downRect_.left = upRect_.left;
  downRect_.right = upRect_.right;
  // The lower arrow ends level with the last row: for 6 rows of 60 that is 5 * 65 + 60 + 10 = 395.
  // Its height is taken from the upper arrow's image.
  downRect_.bottom = (rows - 1) * (rowHeight_ + kGap) + rowHeight_ + kTop;
  downRect_.top = downRect_.bottom - up.cy;
  // OnHover adds kTop back to this width, so the hit area of the hot row ends 7 units left of the
  // arrows.
  hotRowHitWidth_ = upRect_.left - 17;
  UpdateScrollFlags();
  ::SetCapture(m_hWnd);
  return 0;
}

// Joins a rounded rectangle with a square strip 10 high along the edge that faces the combo box,
// so opensDownward has to be right before the window gets its size.
void CPopupList::ApplyRegion(int cx, int cy) {
  auto* region = new CRgn;
  CRgn square;
  region->CreateRoundRectRgn(0, 0, cx, cy, 10, 10);
  // The corners next to the combo box stay square.
  if (opensDownward) square.CreateRectRgn(0, 0, cx - 1, 10);
  else square.CreateRectRgn(0, cy - 10, cx - 1, cy);
  region->CombineRgn(region, &square, RGN_OR);
  ::SetWindowRgn(m_hWnd, static_cast<HRGN>(region->m_hObject), TRUE);
  delete region_;
  region_ = region;
}

RECT CPopupList::DeviceRect(const RECT& r) const {
  return RECT{static_cast<LONG>(static_cast<float>(r.left) * scaleX_), static_cast<LONG>(static_cast<float>(r.top) * scaleY_),
              static_cast<LONG>(static_cast<float>(r.right) * scaleX_),
              static_cast<LONG>(static_cast<float>(r.bottom) * scaleY_)};
}

// The track runs between the arrows and is shared out by item count. With a track of 300, 20
// items, 6 rows and first row 14, the thumb starts 210 down and is 90 long, so it just touches the
// lower arrow.
RECT CPopupList::ThumbRect() const {
  const int count = Count();
  if (count <= 0) return RECT{};
  const int travel = downRect_.top - upRect_.bottom;
  const int top = upRect_.bottom + travel * firstVisible_ / count;
  const int bottom = top + travel * visibleRows_ / count;
  return RECT{upRect_.left, top, upRect_.right, bottom};
}

void CPopupList::DrawScrollBar(CDC* dc, const RECT& area, CDC* bitmapDc) {
  auto arrow = [&](const RECT& r, CBitmap* image) {
    // Parts outside the area to repaint are skipped; `area` is in design units like the rectangles
    // it is compared with.
    if (!Meets(r, area)) return;
    const SIZE size = BitmapSize(image);
    DrawKeyed(dc, bitmapDc, image, r.left, r.top, size.cx, size.cy);
  };
  arrow(upRect_, canScrollUp_ ? arrows_[kUp] : arrows_[kUpDisabled]);
  const RECT thumb = ThumbRect();
  if (Meets(thumb, area)) {
    dc->FillSolidRect(&thumb, draggingThumb_ || thumbHover_ ? kThumbLit : kThumbPlain);
    CBrush white(RGB(255, 255, 255));
    dc->FrameRect(&thumb, &white);
  }
  arrow(downRect_, canScrollDown_ ? arrows_[kDown] : arrows_[kDownDisabled]);
}

void CPopupList::DrawRows(CDC* dc, CDC* bitmapDc) {
  const int count = Count();
  const bool bar = HasScrollBar();
  // During a step the same rows are drawn shifted by the animation offset, since firstVisible_
  // changes only when the step ends. Without a scroll bar the rows also take up the arrow column.
  RECT row{kTop, kTop + animationOffset_, bar ? upRect_.left - 7 : upRect_.right - 5, kTop + animationOffset_ + rowHeight_};
  RECT text{rightToLeft ? 50 : 20, row.top + 5, rightToLeft ? row.right + 20 : row.right - 10, row.bottom - 5};
  if (!rightToLeft) {
    // The marquee measures itself against this rectangle, so it is recorded on each left-to-right
    // paint for StartMarquee and MarqueeTick.
    marqueeRect_.left = text.left;
    marqueeRect_.right = text.right;
  }
  dc->SetTextColor(kRowText);
  for (int i = 0; i < visibleRows_; ++i) {
    const int item = firstVisible_ + i;
    const bool hot = item == hotItem_;
    const SIZE left = BitmapSize(pieces_[hot ? kLeftHot : kLeft]);
    const SIZE right = BitmapSize(pieces_[hot ? kRightHot : kRight]);
    const SIZE middle = BitmapSize(pieces_[hot ? kMiddleHot : kMiddle]);
    DrawKeyed(dc, bitmapDc, pieces_[hot ? kLeftHot : kLeft], row.left, row.top, left.cx, left.cy);
    DrawKeyed(dc, bitmapDc, pieces_[hot ? kRightHot : kRight], row.right - right.cx, row.top, right.cx, right.cy);
    DrawKeyed(dc, bitmapDc, pieces_[hot ? kMiddleHot : kMiddle], row.left + left.cx, row.top,
              row.right - right.cx - row.left - left.cx, middle.cy);
    // A row past the last item still gets its background pieces, but no text.
    if (item >= 0 && item < count) {
      const CString& itemText = (*items_)[static_cast<size_t>(item)];
      if (IsColorBar(itemText)) {
        dc->FillSolidRect(&text, ColorBarColor(itemText));
        CBrush black(RGB(0, 0, 0));
        dc->FrameRect(&text, &black);
      } else {
        // The shortened text replaces the item's own only while the timer runs for this very row;
        // once the timer stops, the full text shows again.
        const bool marquee = hot && !rightToLeft && marqueeTimer_ != 0 && marqueeItem_ == item;
        const CString& shown = marquee ? marqueeText_ : itemText;
        dc->SetTextColor(hot ? kHotText : kRowText);
        // Mirroring is off just for the text, so the right-to-left rectangle counts from the left
        // edge here, and is back on before the next row's pieces are drawn.
        if (rightToLeft) dc->SetLayout(0);
        RECT r = text;
        dc->DrawText(shown, &r, DT_SINGLELINE | DT_VCENTER | (rightToLeft ? DT_RIGHT : 0u));
        if (rightToLeft) dc->SetLayout(LAYOUT_RTL);
      }
    }
    ::OffsetRect(&row, 0, rowHeight_ + kGap);
    ::OffsetRect(&text, 0, rowHeight_ + kGap);
  }
}

void CPopupList::Render(CDC* target, const RECT& area) {
  const int cx = std::max<LONG>(clientRect_.right, 1);
  const int cy = std::max<LONG>(clientRect_.bottom, 1);
  CDC back;
  CDC bitmapDc;
  CBitmap buffer;
  if (!back.CreateCompatibleDC(target) || !bitmapDc.CreateCompatibleDC(target) ||
      !buffer.CreateCompatibleBitmap(target, cx, cy)) {
    return;
  }
  CBitmap* backInitial = back.SelectObject(&buffer);
  CBitmap* bitmapInitial = bitmapDc.GetCurrentBitmap();  // selected back at the end, so the buffer can go
  if (rightToLeft) back.SetLayout(LAYOUT_RTL);
  // Filled before the world transform is set, because cx and cy are device pixels.
  back.FillSolidRect(0, 0, cx, cy, kListBack);
  // SetWorldTransform fails unless the DC is in advanced graphics mode first.
  back.SetGraphicsMode(GM_ADVANCED);
  const XFORM scale{scaleX_, 0.0f, 0.0f, scaleY_, 0.0f, 0.0f};
  back.SetWorldTransform(&scale);
  CFont* previousFont = font_ != nullptr ? back.SelectObject(font_) : nullptr;
  back.SetBkMode(TRANSPARENT);
  back.SetStretchBltMode(COLORONCOLOR);
  // Turns the area to repaint into design units, rounding up: 100 pixels at a scale of 1.5 become
  // 67.
  auto design = [](LONG v, float s) { return static_cast<LONG>(static_cast<float>(v) / s + 0.999f); };
  const RECT designArea{design(area.left, scaleX_), design(area.top, scaleY_), design(area.right, scaleX_),
                        design(area.bottom, scaleY_)};
  if (HasScrollBar()) DrawScrollBar(&back, designArea, &bitmapDc);
  DrawRows(&back, &bitmapDc);
  if (previousFont != nullptr) back.SelectObject(previousFont);
  // The finished buffer moves to bitmapDc, which has no scaling, so the copy is pixel for pixel.
  // It has to leave `back` first, as it cannot be in two DCs at once.
  back.SelectObject(backInitial);
  bitmapDc.SelectObject(&buffer);
  target->BitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, &bitmapDc, area.left, area.top,
                 SRCCOPY);
  bitmapDc.SelectObject(bitmapInitial);
}

void CPopupList::PrintTo(CDC* target) {
  // The print keeps the window's shape: its rounded corners leave the target as it was.
  if (region_ != nullptr) ::SelectClipRgn(target->GetSafeHdc(), static_cast<HRGN>(region_->m_hObject));
  Render(target, clientRect_);
  if (region_ != nullptr) ::SelectClipRgn(target->GetSafeHdc(), nullptr);
}

void CPopupList::RepaintRows(int bottom) {
  if (m_hWnd == nullptr) return;
  const RECT rows = DeviceRect(RECT{kTop, kTop, designWidth + kTop, bottom});
  InvalidateRect(&rows, FALSE);
  // Paints the frame now instead of waiting for the queue to run empty.
  UpdateWindow();
}

// The page flag is taken over and cleared here, so it counts for this one step. The first frame is
// drawn at offset 0 and the timer brings the rest; without a window there is nothing to animate
// and the step ends at once.
void CPopupList::StartScroll(int direction) {
  scrollDirection_ = direction;
  scrollPage_ = pageStep_;
  pageStep_ = false;
  animationOffset_ = 0;
  ScrollFrame();
  if (m_hWnd != nullptr) SetTimer(kScrollTimer, kFrameMs);
  else EndScroll();
}

void CPopupList::ScrollFrame() {
  RepaintRows((rowHeight_ + kGap) * visibleRows_ + (scrollDirection_ > 0 ? kTop : 33));
}

void CPopupList::EndScroll() {
  if (m_hWnd != nullptr) KillTimer(kScrollTimer);
  const int direction = scrollDirection_;
  // Cleared before the parent is told below, so that code run by the notice finds no step in
  // progress.
  scrollDirection_ = 0;
  animationOffset_ = 0;
  const int count = Count();
  if (direction > 0) {
    firstVisible_ = std::max(firstVisible_ - (scrollPage_ ? visibleRows_ : 1), 0);
    canScrollUp_ = firstVisible_ != 0;
    canScrollDown_ = true;
  } else {
    if (scrollPage_) {
      // A page down stops at the last full page: with 20 items, 6 rows and first row 10, 16 would
      // pass the limit of 14, so 14 is taken.
      firstVisible_ = firstVisible_ + visibleRows_ < count - visibleRows_ ? firstVisible_ + visibleRows_ : count - visibleRows_;
    } else {
      firstVisible_ += 1;
    }
    canScrollDown_ = firstVisible_ < count - visibleRows_;
    canScrollUp_ = true;
  }
  scrollPage_ = false;
  if (m_hWnd == nullptr) return;
  Invalidate(FALSE);
  UpdateWindow();
  // Told once the step's last frame is shown.
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(kPopupListId, kPopupListScrolled), reinterpret_cast<LPARAM>(m_hWnd));
  }
  // The notice is sent synchronously and its receiver may destroy the list, so the window is
  // checked again before the held button's next repeat is armed.
  if (repeating_ && ::IsWindow(m_hWnd)) SetTimer(kRepeatTimer, static_cast<UINT>(repeatInterval_));
}

void CPopupList::CompleteScroll() {
  if (scrollDirection_ != 0) EndScroll();
}

void CPopupList::ScrollUp() {
  // Finishing the running step first brings canScrollUp_ up to date, so quick wheel messages each
  // count and none goes past the first row.
  CompleteScroll();
  if (!canScrollUp_) return;
  StartScroll(+1);
}

void CPopupList::ScrollDown() {
  CompleteScroll();
  if (!canScrollDown_) return;
  StartScroll(-1);
}

void CPopupList::ArmRepeat() {
  repeating_ = true;
  repeatInterval_ = 100;
  // While a step animates, the repeat waits for its last frame, as the press waited for it.
  if (scrollDirection_ == 0) SetTimer(kRepeatTimer, static_cast<UINT>(repeatInterval_));
}

// One tick of a held scroll bar press. It scrolls only while the pointer is in the bar's column
// and the thumb has not reached it, so holding the track stops at the pointer.
void CPopupList::RepeatTick() {
  KillTimer(kRepeatTimer);
  POINT cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  const RECT up = DeviceRect(upRect_);
  const RECT down = DeviceRect(downRect_);
  const RECT thumb = DeviceRect(ThumbRect());
  const bool inColumns = cursor.x >= up.left && cursor.x < up.right;
  if (repeatUp_) {
    if (canScrollUp_ && inColumns && cursor.y >= up.top && cursor.y < thumb.top) ScrollUp();
  } else {
    if (canScrollDown_ && inColumns && cursor.y >= thumb.bottom && cursor.y < down.bottom) ScrollDown();
  }
  // Each tick shortens the wait by 2 ms, from 100 down to 25. If this tick started a step,
  // EndScroll arms the timer instead, so a repeat does not cut the animation short.
  repeatInterval_ = std::max(repeatInterval_ - 2, 25);
  if (scrollDirection_ == 0) SetTimer(kRepeatTimer, static_cast<UINT>(repeatInterval_));
}

void CPopupList::StopMarquee() {
  if (marqueeTimer_ != 0) KillTimer(kMarqueeTimer);
  marqueeTimer_ = 0;
  // With no item recorded, the next hover over the same row starts its marquee from the beginning.
  marqueeItem_ = -1;
  marqueeTicks_ = 0;
  marqueePause_ = false;
}

void CPopupList::StartMarquee() {
  if (hotItem_ < 0 || hotItem_ >= Count()) return;
  const CString& text = (*items_)[static_cast<size_t>(hotItem_)];
  CClientDC dc(this);
  const CSize extent = dc.GetTextExtent(text);
  // The width in design units; a list inside a message box measures with its own factor.
  bool inMessageBox = false;
  if (CWnd* parent = CWnd::FromHandlePermanent(::GetParent(m_hWnd))) {
    inMessageBox = std::strcmp(parent->GetRuntimeClass()->m_lpszClassName, "CMessageBox") == 0;
  }
  const int width = static_cast<int>(static_cast<double>(extent.cx) / (inMessageBox ? 0.543 : 0.567));
  marqueeExtent_ = SIZE{width, extent.cy};
  // Mouse moves over the row call this again and again; returning here keeps a marquee already
  // begun from starting over.
  if (hotItem_ == marqueeItem_) return;
  marqueeText_ = text;
  SetTimer(kMarqueeTimer, 100);
  marqueeTimer_ = kMarqueeTimer;
  marqueeEnd_ = marqueeRect_.left + width;
  marqueeItem_ = hotItem_;
  marqueeTicks_ = 0;
  marqueePause_ = false;
}

// Each tick drops one character and moves the estimated text end 10 units left. With a rectangle
// from 20 to 400 and a width of 500, the end goes from 520 to 380 in 14 ticks, which is below 390.
// The tail then rests for 15 ticks, the full text returns and rests for 10, and the run repeats.
void CPopupList::MarqueeTick() {
  if (marqueeRect_.right - marqueeRect_.left >= marqueeExtent_.cx) {
    // The text fits: it stands still, and the same row does not start again.
    KillTimer(kMarqueeTimer);
    marqueeTimer_ = 0;
    marqueeEnd_ = marqueeRect_.left + marqueeExtent_.cx;
  } else if (marqueeEnd_ < marqueeRect_.right - 10) {
    if (++marqueeTicks_ == 15) {
      marqueeEnd_ = marqueeRect_.left + marqueeExtent_.cx;
      if (marqueeItem_ >= 0 && marqueeItem_ < Count()) marqueeText_ = (*items_)[static_cast<size_t>(marqueeItem_)];
      marqueeTicks_ = 0;
      marqueePause_ = true;
    }
  } else if (marqueePause_) {
    if (++marqueeTicks_ == 10) {
      marqueeEnd_ -= 10;
      marqueeTicks_ = 0;
      marqueePause_ = false;
    }
  } else {
    marqueeEnd_ -= 10;
    if (!marqueeText_.IsEmpty()) marqueeText_ = marqueeText_.Mid(1);
  }
  Invalidate(FALSE);
  UpdateWindow();
}

void CPopupList::OnHover(POINT device) {
  const int a = static_cast<int>(static_cast<float>(device.x) / scaleX_);
  const int b = static_cast<int>(static_cast<float>(device.y) / scaleY_);
  const int pitch = rowHeight_ + kGap;
  // The test on the pitch must come before the division. Outside the rows only the thumb's
  // highlight can change; the hot row stays as it is.
  if (a < kTop || a > upRect_.left - 7 || b < kTop || pitch <= 0 || (b - kTop) / pitch >= visibleRows_) {
    const bool onThumb = HasScrollBar() && Inside(DeviceRect(ThumbRect()), device);
    if (onThumb != thumbHover_) {
      thumbHover_ = onThumb;
      Invalidate(FALSE);
    }
    return;
  }
  if (thumbHover_) {
    thumbHover_ = false;
    Invalidate(FALSE);
  }
  if (hotItem_ >= 0) {
    const int top = kTop + (hotItem_ - firstVisible_) * pitch;
    if (Inside(RECT{kTop, top, hotRowHitWidth_ + kTop, top + rowHeight_}, POINT{a, b})) {
      // The first move onto a row makes it hot; a further move within it gets here and starts the
      // marquee.
      StartMarquee();
      return;
    }
  }
  StopMarquee();
  // In the gap between rows the hot row stays: with rows of 60 and a pitch of 65, a point 62 into
  // the pitch belongs to no row.
  if ((b - kTop) % pitch > rowHeight_) return;
  const int next = firstVisible_ + (b - kTop) / pitch;
  if (next >= Count()) return;
  auto strip = [&](int item) {
    const int top = kTop + (item - firstVisible_) * pitch;
    RECT r = DeviceRect(RECT{0, top, 0, top + rowHeight_});
    r.left = 0;
    r.right = clientRect_.right;
    // One pixel more, as DeviceRect truncates and a scaled row may reach slightly below the
    // result.
    r.bottom += 1;
    InvalidateRect(&r, FALSE);
  };
  if (hotItem_ >= 0) strip(hotItem_);
  strip(next);
  hotItem_ = next;
}

void CPopupList::OnPress(POINT device) {
  if (!Inside(clientRect_, device)) {
    // The close message commits the hot row, so a press outside first puts the original selection
    // back. The message is posted, and the owner acts on it only after this handler has returned.
    hotItem_ = initialSelection_;
    if (owner_ != nullptr) owner_->PostMessage(kPopupListClose, 0, 0);
    return;
  }
  // The scroll bar takes presses only where it shows; elsewhere a press belongs to the rows.
  if (!HasScrollBar()) return;
  const RECT up = DeviceRect(upRect_);
  const RECT down = DeviceRect(downRect_);
  const RECT thumb = DeviceRect(ThumbRect());
  if (Inside(up, device) || Inside(down, device)) {
    repeatUp_ = Inside(up, device);
    if (repeatUp_ ? canScrollUp_ : canScrollDown_) {
      pageStep_ = false;
      if (repeatUp_) ScrollUp();
      else ScrollDown();
    }
    // Armed even when the arrow cannot scroll, because repeating_ also tells OnRelease that the
    // press was on the bar and must not close the list.
    ArmRepeat();
  } else if (Inside(thumb, device)) {
    pageStep_ = false;
    draggingThumb_ = true;
  } else if (device.x >= thumb.left && device.x < thumb.right && device.y > up.bottom && device.y < down.top) {
    // A press on the track moves one page. That step uses up the flag, so the repeats that follow
    // go row by row.
    pageStep_ = true;
    repeatUp_ = device.y < thumb.top;
    if (repeatUp_) ScrollUp();
    else ScrollDown();
    ArmRepeat();
  }
}

// Ends a drag or a repeat and leaves the list open; any other release closes it with the hot row.
// A step still animating runs to its end, but EndScroll arms no further repeat.
void CPopupList::OnRelease() {
  if (draggingThumb_ || repeating_) {
    draggingThumb_ = false;
    repeating_ = false;
    KillTimer(kRepeatTimer);
    Invalidate(FALSE);
    return;
  }
  if (owner_ != nullptr) owner_->PostMessage(kPopupListClose, 0, 0);
}

void CPopupList::DragThumb(int y) {
  CompleteScroll();
  const int count = Count();
  const int a = static_cast<int>(static_cast<float>(upRect_.bottom) * scaleY_);
  const int b = static_cast<int>(static_cast<float>(downRect_.top) * scaleY_);
  if (y > b) {
    firstVisible_ = count - visibleRows_;
  } else if (y < a || b <= a) {
    firstVisible_ = 0;
  } else {
    // The reverse of ThumbRect's top: with a track from 40 to 340 and 20 items, y = 190 gives 150
    // * 20 / 300 = 10. The 64-bit product avoids overflow on long lists, and b <= a was handled
    // above, so there is no division by zero.
    firstVisible_ = static_cast<int>(static_cast<int64_t>(y - a) * count / (b - a));
    if (firstVisible_ + visibleRows_ > count) firstVisible_ = count - visibleRows_;
  }
  firstVisible_ = std::max(firstVisible_, 0);
  UpdateScrollFlags();
  Invalidate(FALSE);
}

LRESULT CPopupList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT device{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_CREATE:
      // The base class handles the creation first, and its refusal is passed on before any layout
      // is done.
      if (CWnd::WindowProc(message, wParam, lParam) == -1) return -1;
      return Layout();
    case WM_SIZE:
      clientRect_ = RECT{0, 0, LOWORD(lParam), HIWORD(lParam)};
      ApplyRegion(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_ERASEBKGND:
      // Render fills the whole background in its buffer, so erasing beforehand would only make the
      // list flicker.
      return TRUE;
    case WM_PAINT: {
      CPaintDC paint(this);
      Render(&paint, paint.m_ps.rcPaint);
      return 0;
    }
    case WM_PRINT:
      PrintTo(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
      return 0;
    case WM_MOUSEMOVE:
      // With the capture held here, the owner would not see the mouse, so moves are passed on in
      // its own client coordinates.
      if (owner_ != nullptr && ::IsWindow(owner_->m_hWnd)) {
        POINT p = device;
        ClientToScreen(&p);
        owner_->ScreenToClient(&p);
        owner_->PostMessage(WM_MOUSEMOVE, wParam, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      }
      if (draggingThumb_) {
        // Takes y even outside the window, as the capture keeps the moves coming; DragThumb limits
        // the result.
        DragThumb(device.y);
      } else if (!repeating_ && Inside(clientRect_, device)) {
        OnHover(device);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnPress(device);
      return 0;
    case WM_LBUTTONUP:
      OnRelease();
      return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) RepeatTick();
      else if (wParam == kMarqueeTimer) MarqueeTick();
      else if (wParam == kScrollTimer) {
        animationOffset_ += scrollDirection_ * kFrameStep;
        if (std::abs(animationOffset_) < rowHeight_ + kGap) ScrollFrame();
        else EndScroll();
      }
      return 0;
    case WM_DESTROY:
      delete region_;
      region_ = nullptr;
      // The timers are stopped and the state reset while the window still exists, since KillTimer
      // needs its handle.
      KillTimer(kRepeatTimer);
      KillTimer(kScrollTimer);
      StopMarquee();
      // A step cut short by the close shows nothing more and tells no one.
      scrollDirection_ = 0;
      animationOffset_ = 0;
      repeating_ = false;
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      break;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
