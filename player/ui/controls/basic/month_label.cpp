/*
 * Rolls from one month name to another. ScrollMonth sets the target and starts the timer, each
 * tick moves the offset, and Draw paints both names one control height apart; when the offset
 * exceeds the height, the target becomes the current month. A non-zero timer_ is the mark of a
 * running roll for all of them.
 */
#include "player/ui/controls/basic/month_label.h"

#include <cstdlib>

#include "player/base/locale_utils.h"

CMonthLabel::CMonthLabel() { useBackgroundSnapshot = false; }

CString CMonthLabel::MonthName(const CTime& month) const {
  return KORVAN::UTIL::LocalTimeText(month, static_cast<KORVAN::UTIL::LocaleId>(language),
                                     KORVAN::UTIL::TimeTextParts::kShortMonth);
}

void CMonthLabel::ScrollMonth(int delta) {
  // A roll cut short counts as done: two quick steps forward from March lead to May.
  if (timer_ != 0) currentMonth = nextMonth_;
  // The year is corrected once at most, so delta must lie within -12 and 12. December plus 1 gives
  // 13, which becomes January of the next year.
  int month = currentMonth.GetMonth() + delta;
  int year = currentMonth.GetYear();
  if (month <= 0) {
    year -= 1;
    month += 12;
  } else if (month >= 13) {
    year += 1;
    month -= 12;
  }
  // Day 1 exists in every month, and -1 leaves daylight saving to the C library.
  nextMonth_ = CTime(year, month, 1, 0, 0, 0, -1);
  timer_ = SetTimer(kRollTimerId, kRollPeriodMs);
  if (delta < 1) {
    offset_ = 10;
    // step_ keeps the sign of the last roll, so it is set by magnitude.
    step_ = std::abs(step_);
  } else {
    offset_ = -10;
    step_ = -std::abs(step_);
  }
}

void CMonthLabel::Draw(CDC* dc, const RECT* rect, CDC*) {
  dc->FillSolidRect(rect, backColor);
  dc->SetTextColor(textColor);
  const int w = designSize_.cx;
  const int h = designSize_.cy;
  auto drawMonth = [&](const CTime& month, RECT r) {
    const CString name = MonthName(month);
    ::DrawTextW(dc->GetSafeHdc(), name.GetString(), name.GetLength(), &r, textFormat);
  };
  if (timer_ != 0) {
    drawMonth(currentMonth, RECT{0, offset_, w, offset_ + h});
    // At height 20 an offset of 10 puts the new name at -10, above; -10 puts it at 10, below.
    const int shift = offset_ < 1 ? h : -h;
    drawMonth(nextMonth_, RECT{0, offset_ + shift, w, offset_ + h + shift});
  } else {
    drawMonth(currentMonth, RECT{0, 0, w, h});
  }
}

LRESULT CMonthLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && timer_ != 0 && wParam == kRollTimerId) {
    offset_ += step_;
    // At height 30 the offset goes from 10 to 32 in 11 ticks.
    if (std::abs(offset_) > designSize_.cy) {
      KillTimer(kRollTimerId);
      timer_ = 0;
      offset_ = 0;
      currentMonth = nextMonth_;
    }
    Invalidate(TRUE);
    return 0;
  }
  if (message == WM_DESTROY) {
    const LRESULT result = CLabel::WindowProc(message, wParam, lParam);
    if (timer_ != 0) KillTimer(kRollTimerId);
    timer_ = 0;
    return result;
  }
  return CLabel::WindowProc(message, wParam, lParam);
}
