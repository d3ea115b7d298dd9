/*
 * Draws one month as a grid of day cells, lets the mouse or keys choose a day, and slides to
 * another month on request. Cells count from 1 at the top left, seven to a row, and the weekday of
 * the 1st ties cells to days. Mouse and key handlers move focusCell_; a choice writes date and
 * posts a notification to the parent. ChangeMonth sets a target and starts a timer, whose last
 * tick copies the target into date. Layout is in design units, so mouse points are divided by the
 * scale and invalidated areas multiplied by it.
 */
#include "player/ui/controls/calendar/calendar_ctrl.h"

#include <cstdlib>
#include <string>

#include "player/base/locale_utils.h"

IMPLEMENT_DYNAMIC(CCalendarCtrl, CCommonControl)

BEGIN_MESSAGE_MAP(CCalendarCtrl, CCommonControl)
  ON_WM_MOUSEMOVE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_DESTROY()
  ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {

// DT_VCENTER takes effect only together with DT_SINGLELINE.
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Weekday of a calendar day, 1 Sunday to 7 Saturday; noon keeps it clear of any zone change.
int WeekdayOf(int year, int month, int day) { return CTime(year, month, day, 12, 0, 0).GetDayOfWeek(); }

}  // namespace

CCalendarCtrl::CCalendarCtrl() : CCommonControl(WM_CTLCOLORDLG) {
  // Slot 0 is the plain day, 1 the focused day while the mouse button is down, 2 the chosen day
  // and the usual focus image, and 4 the weekday header.
  stateBitmaps_.resize(5, nullptr);
  useBackgroundSnapshot = false;
}

CCalendarCtrl::~CCalendarCtrl() {
  if (ownsFont) delete headerFont_;
}

// Hands the old font back undeleted, so it is the caller's to deal with. The font still set at the
// end is deleted by the destructor if ownsFont is set.
CFont* CCalendarCtrl::SetHeaderFont(CFont* font) {
  CFont* previous = headerFont_;
  headerFont_ = font;
  return previous;
}

int CCalendarCtrl::RowHeight() const { return (designSize_.cy - HeaderHeight() - gap) / 6; }

int CCalendarCtrl::CellAt(int x, int y) const {
  const int rowHeight = RowHeight();
  const int pitch = ColumnPitch();
  // Points over the header band and outside the seven columns and six rows are on no day.
  if (rowHeight <= 0 || pitch <= 0 || y < HeaderHeight() || x < 0) return -1;
  const int row = (y - HeaderHeight()) / rowHeight;
  // Rounds up to a column counted from 1: with a pitch of 100, x 250 gives 2 + 1 = 3. An x of 0
  // gives column 0, which the next check turns away.
  const int column = x / pitch + (x % pitch != 0 ? 1 : 0);
  if (row > 5 || column < 1 || column > 7) return -1;
  return row * 7 + column;
}

// Sunday is 1, so the weekday of the 1st is also its cell, and day d sits in cell FirstDayCell() +
// d - 1. If the month starts on a Wednesday, the 1st is in cell 4 and the 10th in cell 13.
int CCalendarCtrl::FirstDayCell() const { return WeekdayOf(date.GetYear(), date.GetMonth(), 1); }

RECT CCalendarCtrl::CellRect(int n, int dy) const {
  const int column = (n - 1) % 7;
  const int row = (n - 1) / 7;
  const int left = column * ColumnPitch();
  const int top = GridTop() + row * RowHeight() + dy;
  return RECT{left, top, left + cellImage_.bmWidth, top + RowHeight()};
}

CTime CCalendarCtrl::DateOfCell(int n, int hour) const {
  // Turns a cell back into a day: with the 1st in cell 4, cell 13 gives 1 + 13 - 4 = 10.
  return CTime(date.GetYear(), date.GetMonth(), 1 + n - FirstDayCell(), hour, 0, 0);
}

POINT CCalendarCtrl::ToDesignPoint(CPoint point) const {
  return POINT{static_cast<LONG>(static_cast<float>(point.x) / scaleX_),
               static_cast<LONG>(static_cast<float>(point.y) / scaleY_)};
}

void CCalendarCtrl::NotifyParent() {
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_CONTROL_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID() & 0xFFFF), 0);
}

void CCalendarCtrl::PutImage(CDC* dc, CDC* helperDc, CBitmap* image, const RECT& cell, int alpha) const {
  if (image == nullptr) return;
  CBitmap* old = helperDc->SelectObject(image);
  const int w = cell.right - cell.left;
  const int h = cell.bottom - cell.top;
  // Callers pass 256 for a plain copy. Any other value is one alpha for the whole image and must
  // lie in 0 to 255 to fit the BYTE.
  if (alpha > 255) {
    dc->BitBlt(cell.left, cell.top, w, h, helperDc, 0, 0, SRCCOPY);
  } else {
    dc->AlphaBlend(cell.left, cell.top, w, h, helperDc, 0, 0, w, h,
                   BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0});
  }
  helperDc->SelectObject(old);
}

void CCalendarCtrl::DrawDayNumber(CDC* dc, const RECT& cell, int day, COLORREF color) const {
  RECT r = cell;
  const std::u16string text = [day] {
    std::u16string s;
    for (char c : std::to_string(day)) s.push_back(static_cast<char16_t>(c));
    return s;
  }();
  dc->SetTextColor(color);
  dc->DrawText(text.c_str(), static_cast<int>(text.size()), &r, kCentred);
}

void CCalendarCtrl::Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) {
  dc->FillSolidRect(rect, backColor);
  if (rect->top < HeaderHeight()) {
    CFont* previous = headerFont_ != nullptr ? dc->SelectObject(headerFont_) : nullptr;
    dc->SetTextColor(headerTextColor);
    const int first = FirstDayCell();
    for (int i = 0; i < 7; ++i) {
      const int left = i * (headerImage_.bmWidth + gap);
      const RECT cell{left, 0, left + headerImage_.bmWidth, HeaderHeight()};
      if (!Meets(cell, *rect)) continue;
      // Only the weekday of this date is printed. With the 1st in cell 4, column i = 3 gives 1 - 3
      // + 3 = 1, the 1st itself.
      DrawHeaderCell(dc, cell, bitmapDc, i, CTime(date.GetYear(), date.GetMonth(), 1 - (first - 1) + i, 12, 0, 0));
    }
    if (previous != nullptr) dc->SelectObject(previous);
  }
  if (slideTimer_ != 0) {
    int step = designSize_.cy / 16;
    // Keeps the alpha division below from dividing by zero when the design height is under 16.
    if (step < 1) step = 1;
    // The old month fades out as it moves and the target gets the rest. At design height 640 step
    // is 40, so an offset of 10 gives 255 - 63 = 192 for the old month and 63 for the new.
    const BYTE alpha = static_cast<BYTE>(255 - std::abs(slideOffset_) * 255 / step);
    DrawMonthCells(dc, bitmapDc, date, slideOffset_, alpha, rect);
    // The target starts one step away on the side the movement comes from, and reaches its own
    // place when the offset reaches step.
    DrawMonthCells(dc, bitmapDc, targetMonth_, slideSpeed_ > 0 ? slideOffset_ - step : slideOffset_ + step,
                   255 - alpha, rect);
  } else {
    DrawDays(dc, rect, bitmapDc);
  }
}

void CCalendarCtrl::DrawMonthCells(CDC* dc, CDC* helperDc, const CTime& month, int dy, int alpha, const RECT* rect) {
  if (font_ != nullptr) dc->SelectObject(font_);
  const int first = WeekdayOf(month.GetYear(), month.GetMonth(), 1);
  const int days = DaysInMonth(month.GetYear(), month.GetMonth());
  for (int day = 1; day <= days; ++day) {
    const RECT cell = CellRect(first + day - 1, dy);
    if (!Meets(cell, *rect)) continue;
    // While sliding, every day has the plain image; the focus and the chosen day show again once
    // DrawDays takes over.
    PutImage(dc, helperDc, stateBitmaps_[0], cell, alpha);
    DrawDayNumber(dc, cell, day, dayTextColors[0]);
  }
}

CString CCalendarCtrl::WeekdayName(const CTime& day) const {
  return KORVAN::UTIL::LocalTimeText(day, static_cast<KORVAN::UTIL::LocaleId>(language),
                                     KORVAN::UTIL::TimeTextParts::kShortWeekday);
}

void CCalendarCtrl::DrawHeaderCell(CDC* dc, const RECT& cell, CDC* helperDc, int, const CTime& day) {
  PutImage(dc, helperDc, stateBitmaps_[4], cell, 256);
  RECT r = cell;
  dc->DrawText(WeekdayName(day), &r, kCentred);
}

void CCalendarCtrl::DrawDays(CDC* dc, const RECT* rect, CDC* helperDc) {
  if (font_ != nullptr) dc->SelectObject(font_);
  const int first = FirstDayCell();
  const int days = DaysInMonth(date.GetYear(), date.GetMonth());
  for (int day = 1; day <= days; ++day) {
    const int n = first + day - 1;
    const RECT cell = CellRect(n, 0);
    if (!Meets(cell, *rect)) continue;
    COLORREF color;
    // Focus is tested before the chosen day, so a chosen day that has the focus blinks as well.
    if (n == focusCell_) {
      PutImage(dc, helperDc, focusImage_, cell, std::abs(blinkAlpha_));
      color = focusImage_ != nullptr && focusImage_ == stateBitmaps_[2] ? dayTextColors[2] : dayTextColors[1];
    } else if (day == date.GetDay()) {
      PutImage(dc, helperDc, stateBitmaps_[2], cell, 256);
      color = dayTextColors[2];
    } else {
      PutImage(dc, helperDc, stateBitmaps_[0], cell, 256);
      color = dayTextColors[0];
    }
    DrawDayNumber(dc, cell, day, color);
  }
}

void CCalendarCtrl::OnStateBitmapChanged(int index, CBitmap* bitmap) {
  BITMAP info{};
  // Without a bitmap info stays zeroed, so the stored cell or header size becomes zero.
  if (bitmap != nullptr) bitmap->GetBitmap(&info);
  info.bmHeight = std::abs(info.bmHeight);
  if (index == 0) cellImage_ = info;
  if (index == 4) headerImage_ = info;
  if (index == 2) focusImage_ = bitmap;
}

UINT_PTR CCalendarCtrl::ChangeMonth(int months) {
  // A call during a slide takes the running target as its start, so quick repeated calls add up.
  if (slideTimer_ != 0) date = targetMonth_;
  // Whole years first, so any count lands on a month 1..12.
  int month = date.GetMonth() + months;
  int year = date.GetYear();
  // Carries by whole years in both directions: March 2024 with -5 gives month -2, so the year
  // drops by 14 / 12 = 1 and the month becomes 10, October 2023.
  year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
  month = ((month - 1) % 12 + 12) % 12 + 1;
  targetMonth_ = CTime(year, month, 1, 0, 0, 0);
  slideTimer_ = SetTimer(kSlideTimerId, kSlidePeriodMs);
  slideOffset_ = 0;
  // Going back moves the grid down, going forward moves it up; the sign also tells Draw where to
  // put the target.
  slideSpeed_ = months < 1 ? 20 : -20;
  return slideTimer_;
}

LRESULT CCalendarCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
      message == WM_SYSCOMMAND) {
    if (OnKey(message, static_cast<UINT>(wParam), lParam)) return 0;
    // What OnKey turns down goes to the parent, so an arrow key at the edge of the grid is not
    // lost.
    if (CWnd* parent = GetParent()) return parent->PostMessage(message, wParam, lParam);
    return 0;
  }
  return CCommonControl::WindowProc(message, wParam, lParam);
}

BOOL CCalendarCtrl::OnKey(UINT message, UINT key, LPARAM) {
  if (focusCell_ < 1) return FALSE;  // no day has the focus: the page moves on
  const int first = FirstDayCell();
  if (message == WM_KEYDOWN) {
    int next = focusCell_;
    switch (key) {
      case VK_LEFT:
        if (focusCell_ % 7 == 1) return FALSE;
        next = focusCell_ - 1;
        break;
      case VK_RIGHT:
        if (focusCell_ % 7 == 0) return FALSE;
        next = focusCell_ + 1;
        break;
      case VK_UP:
        // Days 1 to 7 have no day a week earlier in this month, so the key is left to the parent.
        if (focusCell_ - first < 7) return FALSE;
        next = focusCell_ - 7;
        break;
      case VK_DOWN: {
        const int last = WeekdayOf(date.GetYear(), date.GetMonth(), DaysInMonth(date.GetYear(), date.GetMonth()));
        const int limit = last == 7 ? 35 : 35 + last;
        if (limit < focusCell_ + 7) return FALSE;
        next = focusCell_ + 7;
        break;
      }
      default:
        return FALSE;
    }
    focusCell_ = next;
    Invalidate(TRUE);
    return TRUE;
  }
  // The choice is made on release; the press of the same key was turned down above and passed to
  // the parent.
  if (message == WM_KEYUP && (key == VK_RETURN || key == VK_SPACE)) {
    date = DateOfCell(focusCell_, 0);
    Invalidate(TRUE);
    NotifyParent();
    return TRUE;
  }
  return FALSE;
}

int CCalendarCtrl::OnCreate(LPCREATESTRUCTW cs) {
  if (CCommonControl::OnCreate(cs) == -1) return -1;
  // A calendar reads left to right in every language.
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetExStyle() & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
  return 0;
}

void CCalendarCtrl::OnDestroy() {
  CCommonControl::OnDestroy();
  if (slideTimer_ != 0) KillTimer(kSlideTimerId);
  slideTimer_ = 0;
}

void CCalendarCtrl::OnMouseMove(UINT, CPoint point) {
  // While the button is held the capture freezes focusCell_ on the pressed cell, which OnLButtonUp
  // needs for its comparison.
  if (GetCapture() != this) {
    const POINT p = ToDesignPoint(point);
    const int cell = CellAt(p.x, p.y);
    if (cell > 0) {
      focusCell_ = cell;
      Invalidate(TRUE);
    }
  }
  Default();
}

void CCalendarCtrl::OnLButtonDown(UINT, CPoint) {
  SetCapture();
  focusImage_ = stateBitmaps_[1];
  Default();
}

void CCalendarCtrl::OnLButtonUp(UINT, CPoint point) {
  ::ReleaseCapture();
  focusImage_ = stateBitmaps_[2];
  const POINT p = ToDesignPoint(point);
  const int cell = CellAt(p.x, p.y);
  // Releasing over another cell or off the grid cancels the click, and date stays as it was.
  if (cell < 1 || cell != focusCell_) {
    Default();
    return;
  }
  date = DateOfCell(focusCell_, 2);
  Invalidate(TRUE);
  NotifyParent();
}

void CCalendarCtrl::OnSetFocus(CWnd*) {
  Default();
  // A cell the mouse has already focused is kept; otherwise focus starts on the chosen day.
  if (focusCell_ < 0) {
    focusCell_ = FirstDayCell() + date.GetDay() - 1;
    Invalidate(TRUE);
  }
  blinkTimer_ = SetTimer(kBlinkTimerId, kBlinkPeriodMs);
}

void CCalendarCtrl::OnKillFocus(CWnd*) {
  Default();
  if (focusCell_ >= 0) {
    focusCell_ = -1;
    Invalidate(TRUE);
  }
  if (blinkTimer_ != 0) KillTimer(kBlinkTimerId);
  blinkTimer_ = 0;
}

void CCalendarCtrl::Blink() {
  // The drawn alpha is the absolute value, so it rises from 200 to 250, jumps to 255 at -255, then
  // falls through 245 to 205. The next tick reaches -195, which is set to 200 to start the rise
  // again.
  blinkAlpha_ += 10;
  if (blinkAlpha_ > 255) {
    blinkAlpha_ = -255;
  } else if (blinkAlpha_ > -200 && blinkAlpha_ < 0) {
    blinkAlpha_ = 200;
  }
}

void CCalendarCtrl::OnTimer(UINT_PTR id) {
  // A tick still queued after the timer was killed finds blinkTimer_ at 0 and does no blinking.
  if (id == kBlinkTimerId && blinkTimer_ != 0) {
    Blink();
    if (focusCell_ >= 1) {
      const int column = (focusCell_ - 1) % 7;
      const int row = (focusCell_ - 1) / 7;
      const int pitch = ColumnPitch();
      const int top = row * RowHeight() + HeaderHeight();
      const RECT r{static_cast<LONG>(column * pitch * scaleX_), static_cast<LONG>(top * scaleY_),
                   static_cast<LONG>((column * pitch + pitch) * scaleX_),
                   static_cast<LONG>((top + RowHeight()) * scaleY_)};
      InvalidateRect(&r, TRUE);
    }
    return;
  }
  if (id == kSlideTimerId && slideTimer_ != 0) {
    // Slows the slide without stopping or reversing it, as the speed settles at 5 or -5. Forward
    // at design height 640 the offsets are -15, -25, -30, -35 and -40; the next, -45, passes the
    // limit of 40 and ends the slide.
    if (std::abs(slideOffset_) < 50) {
      if (slideSpeed_ < -5) {
        slideSpeed_ += 5;
      } else if (slideSpeed_ > 5) {
        slideSpeed_ -= 5;
      }
    }
    slideOffset_ += slideSpeed_;
    if (std::abs(slideOffset_) > designSize_.cy / 16) {
      KillTimer(kSlideTimerId);
      slideTimer_ = 0;
      slideOffset_ = 0;
      date = targetMonth_;
      Invalidate(TRUE);
    } else {
      RECT below;
      GetClientRect(&below);
      // Only the grid moves, so the weekday header is left out of the repaint until the slide
      // ends.
      below.top = static_cast<LONG>(static_cast<float>(GridTop()) * scaleY_);
      InvalidateRect(&below, TRUE);
    }
    return;
  }
  Default();
}
