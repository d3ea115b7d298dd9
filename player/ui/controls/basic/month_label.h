// The month caption beside the schedule calendar: changing the month rolls the old name out
// and the new one in vertically (an earlier month from above, a later one from below).
#pragma once

#include "platform/mfc/ctime.h"
#include "player/ui/controls/basic/label.h"

class CMonthLabel : public CLabel {
 public:
  static constexpr UINT_PTR kRollTimerId = 1;
  static constexpr UINT kRollPeriodMs = 30;

  CMonthLabel();

  void ScrollMonth(int delta);

  COLORREF textColor = 0xFFFFFF;
  COLORREF backColor = 0x404040;
  CTime currentMonth;
  // The player's language (a Windows language id): the months are named in it, not in the C
  // library's LC_TIME.
  int language = 1033;

  // A month's caption: its abbreviated name in `language` ("Dec", "Dez").
  CString MonthName(const CTime& month) const;

  int Offset() const { return offset_; }
  bool Rolling() const { return timer_ != 0; }
  CTime NextMonth() const { return nextMonth_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  int step_ = 2;
  int offset_ = 0;
  UINT_PTR timer_ = 0;
  CTime nextMonth_;
};
