/*
 * Draws a month calendar in which whole weekdays are chosen instead of single dates, and handles
 * its mouse, key and blink input. focusCell_ holds the weekday column in focus and chosenDays one
 * flag per weekday. The input handlers move the column or flip its flag and let FocusLooks pick
 * the matching images, which the drawing methods read at the next paint. FocusLooks has to follow
 * such a change, because the focus images are kept and not worked out while painting.
 */
#include <cstdlib>

#include "player/ui/controls/calendar/calendar_ctrl.h"

IMPLEMENT_DYNAMIC(CWeekCalendarCtrl, CCalendarCtrl)

BEGIN_MESSAGE_MAP(CWeekCalendarCtrl, CCalendarCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

namespace {
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
}  // namespace

CWeekCalendarCtrl::CWeekCalendarCtrl() {
  stateBitmaps_.resize(10, nullptr);
  // The colours the schedule pages give the week calendar, until a page sets its own.
  dayTextColors[0] = 0x000000;
  dayTextColors[1] = 0xFFFFFF;
  dayTextColors[2] = 0x005AFF;
  dayTextColors[3] = 0x969696;
  headerTextColor = 0x000000;
  chosenHeaderTextColor = 0x005AFF;
}

// The gap right of a column counts as part of it: with a pitch of 100, x 99 is column 0 and 650 is
// column 6, while 700 gives -1. A pitch of 0 returns before the division.
int CWeekCalendarCtrl::ColumnAt(int x) const {
  const int pitch = headerImage_.bmWidth + gap;
  if (pitch <= 0 || x < 0) return -1;
  const int column = x / pitch;
  return column <= 6 ? column : -1;
}

// The result also indexes dayTextColors, so the text colour follows the image; no image, or one
// outside slots 0 to 3, falls back to 0.
int CWeekCalendarCtrl::ImageIndexOf(const CBitmap* image) const {
  for (int j = 0; j < 4; ++j)
    if (image != nullptr && stateBitmaps_[static_cast<size_t>(j)] == image) return j;
  return 0;
}

// Needs a focus column, since focusCell_ indexes chosenDays here. Slots 4 to 6 are the headers of
// chosen weekdays and 7 to 9 those of plain ones, each in the order released, pressed, focused.
void CWeekCalendarCtrl::FocusLooks(int chosenHeader, int plainHeader, int day) {
  headerFocusImage_ = stateBitmaps_[static_cast<size_t>(chosenDays[focusCell_] ? chosenHeader : plainHeader)];
  focusImage_ = stateBitmaps_[static_cast<size_t>(day)];
}

void CWeekCalendarCtrl::DrawHeaderCell(CDC* dc, const RECT& cell, CDC* helperDc, int index, const CTime& day) {
  const bool chosen = chosenDays[index];
  CBitmap* image = stateBitmaps_[chosen ? 4 : 7];
  dc->SetTextColor(chosen ? chosenHeaderTextColor : headerTextColor);
  if (index == focusCell_) {
    PutImage(dc, helperDc, headerFocusImage_, cell, std::abs(blinkAlpha_));
  } else {
    PutImage(dc, helperDc, image, cell, 256);
  }
  RECT lower = cell;
  lower.top = (cell.top + cell.bottom) / 2;
  dc->DrawText(WeekdayName(day), &lower, kCentred);
}

void CWeekCalendarCtrl::DrawDays(CDC* dc, const RECT* rect, CDC* helperDc) {
  if (font_ != nullptr) dc->SelectObject(font_);
  const int first = FirstDayCell();
  const CTime next(date.GetYear(), date.GetMonth() + 1, 1, 12, 0, 0);
  // Day 0 of the next month counts back to the last day of this one: for a date in April, 1 May
  // leads to 30.
  const int days = CTime(next.GetYear(), next.GetMonth(), 0, 12, 0, 0).GetDay();
  for (int start = 1; start <= 7 && start <= days; ++start) {
    // With first at 3, days 1, 8 and 15 take cells 3, 10 and 17 and share column (3 + 1 - 2) % 7 =
    // 2.
    const int column = (first + start - 2) % 7;
    for (int day = start; day <= days; day += 7) {
      const RECT cell = CellRect(first + day - 1, 0);
      if (!(cell.left < rect->right && rect->left < cell.right && cell.top < rect->bottom && rect->top < cell.bottom))
        continue;
      COLORREF color;
      if (column == focusCell_) {
        PutImage(dc, helperDc, focusImage_, cell, std::abs(blinkAlpha_));
        color = dayTextColors[ImageIndexOf(focusImage_)];
      } else if (chosenDays[column]) {
        PutImage(dc, helperDc, stateBitmaps_[2], cell, 256);
        color = dayTextColors[2];
      } else {
        PutImage(dc, helperDc, stateBitmaps_[0], cell, 256);
        color = dayTextColors[0];
      }
      DrawDayNumber(dc, cell, day, color);
    }
  }
}

void CWeekCalendarCtrl::OnMouseMove(UINT, CPoint point) {
  // While the button is held the column stays put, so OnLButtonUp can tell whether the release is
  // over the weekday that was pressed.
  if (GetCapture() != this) {
    const int column = ColumnAt(static_cast<int>(static_cast<float>(point.x) / scaleX_));
    if (column >= 0) {  // right of the seventh column no weekday is under the pointer
      focusCell_ = column;
      FocusLooks(6, 9, 2);
      Invalidate(TRUE);
    }
  }
  Default();
}

void CWeekCalendarCtrl::OnLButtonDown(UINT, CPoint) {
  SetCapture();
  if (HasFocusColumn()) FocusLooks(5, 8, 1);
}

void CWeekCalendarCtrl::OnLButtonUp(UINT, CPoint point) {
  ::ReleaseCapture();
  if (!HasFocusColumn()) return;
  if (ColumnAt(static_cast<int>(static_cast<float>(point.x) / scaleX_)) == focusCell_)
    chosenDays[focusCell_] = !chosenDays[focusCell_];
  // Runs after the flip, so the header image is taken from the new flag.
  FocusLooks(4, 7, 0);
  Invalidate(TRUE);
}

BOOL CWeekCalendarCtrl::OnKey(UINT message, UINT key, LPARAM) {
  if (message == WM_KEYDOWN && (key == VK_LEFT || key == VK_RIGHT)) {
    if (!HasFocusColumn()) {
      // No weekday has the focus yet (it starts on none): the arrow brings it in from its side.
      focusCell_ = key == VK_RIGHT ? 0 : 6;
    } else if ((key == VK_LEFT && focusCell_ == 0) || (key == VK_RIGHT && focusCell_ == 6)) {
      return FALSE;
    } else {
      focusCell_ += key == VK_RIGHT ? 1 : -1;
    }
    FocusLooks(6, 9, 2);
    Invalidate(TRUE);
    return TRUE;
  }
  if (message == WM_KEYUP && key == VK_SPACE) {
    if (!HasFocusColumn()) return FALSE;
    chosenDays[focusCell_] = !chosenDays[focusCell_];
    FocusLooks(6, 9, 2);
    Invalidate(TRUE);
    return TRUE;
  }
  if (message == WM_KEYUP && key == VK_RETURN) {
    NotifyParent();
    return TRUE;
  }
  return FALSE;
}

void CWeekCalendarCtrl::OnSetFocus(CWnd* previous) {
  CCalendarCtrl::OnSetFocus(previous);
  focusCell_ = -1;
  focusImage_ = nullptr;
}

void CWeekCalendarCtrl::OnTimer(UINT_PTR id) {
  if (id == kBlinkTimerId && blinkTimer_ != 0) {
    Blink();
    if (HasFocusColumn()) {
      const int pitch = headerImage_.bmWidth + gap;
      RECT r;
      GetClientRect(&r);
      // Only the focus column blinks, so only its strip is repainted: at pitch 100, scale 1.5 and
      // column 2 it runs from 300 to 450.
      r.left = static_cast<LONG>(static_cast<float>(focusCell_ * pitch) * scaleX_);
      r.right = static_cast<LONG>(static_cast<float>(focusCell_ * pitch + pitch) * scaleX_);
      InvalidateRect(&r, TRUE);
    }
    return;
  }
  CCalendarCtrl::OnTimer(id);
}
