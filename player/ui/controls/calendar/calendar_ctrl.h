// The month calendar: a row of weekday headers (Sunday first) over the days of one month in a
// grid of seven columns and six rows. A blinking focus follows the pointer and the arrow keys; a
// click on the focused day, or Return or Space, picks it and tells the parent. The page changes
// the month with a short slide.
#pragma once

#include "platform/mfc/ctime.h"
#include "player/ui/controls/common_control.h"

class CCalendarCtrl : public CCommonControl {
  DECLARE_DYNAMIC(CCalendarCtrl)

 public:
  static constexpr UINT_PTR kBlinkTimerId = 1;
  static constexpr UINT_PTR kSlideTimerId = 2;
  static constexpr UINT kBlinkPeriodMs = 100;
  static constexpr UINT kSlidePeriodMs = 30;

  CCalendarCtrl();
  ~CCalendarCtrl() override;

  CFont* SetHeaderFont(CFont* font);
  // Slides to the first of the month `months` away from `date`; returns the slide timer.
  UINT_PTR ChangeMonth(int months);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Until a page sets them, the colours are those the schedule pages give the month calendar.
  COLORREF dayTextColors[4] = {0x282828, 0x282828, 0xF36200, 0x8A8A8A};
  COLORREF headerTextColor = 0xFFFFFF;
  COLORREF chosenHeaderTextColor = 0x005AFF;
  COLORREF backColor = 0xFFFFFF;
  int gap = 2;
  CTime date;
  // The player's language (a Windows language id): the weekday headers are named in it, not in
  // the C library's LC_TIME.
  int language = 1033;

  // A weekday header's text: the day's abbreviated name in `language` ("Wed", "Mi").
  CString WeekdayName(const CTime& day) const;

  int FocusCell() const { return focusCell_; }
  int BlinkAlpha() const { return blinkAlpha_; }
  int SlideOffset() const { return slideOffset_; }
  int SlideSpeed() const { return slideSpeed_; }
  bool Sliding() const { return slideTimer_ != 0; }
  CTime TargetMonth() const { return targetMonth_; }

  // The grid, in design units.
  int HeaderHeight() const { return headerImage_.bmHeight; }
  int GridTop() const { return HeaderHeight() + gap; }
  int RowHeight() const;
  int ColumnPitch() const { return cellImage_.bmWidth + gap; }
  // Cell number 1..42 (row x 7 + column + 1) under a design point, or -1 where no day cell lies
  // (the header band, right of the seventh column, below the sixth row).
  int CellAt(int x, int y) const;
  // Weekday of the first of `date`'s month, 1 Sunday to 7 Saturday: the cell that day lies in.
  int FirstDayCell() const;

 protected:
  virtual BOOL OnKey(UINT message, UINT key, LPARAM lParam);
  virtual void DrawDays(CDC* dc, const RECT* rect, CDC* helperDc);
  virtual void DrawHeaderCell(CDC* dc, const RECT& cell, CDC* helperDc, int index, const CTime& day);

  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;

  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnSetFocus(CWnd* previous);
  void OnKillFocus(CWnd* next);
  void OnTimer(UINT_PTR id);

  // Copies (or blends, alpha below 256) state image `image` into a cell.
  void PutImage(CDC* dc, CDC* helperDc, CBitmap* image, const RECT& cell, int alpha) const;
  void DrawDayNumber(CDC* dc, const RECT& cell, int day, COLORREF color) const;
  // Day cell rectangle of cell number n, shifted down by `dy`.
  RECT CellRect(int n, int dy) const;
  // Days of a month laid out from its first, each day's number and cell.
  void DrawMonthCells(CDC* dc, CDC* helperDc, const CTime& month, int dy, int alpha, const RECT* rect);
  // The point in design units.
  POINT ToDesignPoint(CPoint point) const;
  // The pick of cell n: a calendar date of `date`'s month (neighbouring months outside it), at
  // the hour given; built from the calendar, so a daylight-saving change in the month cannot
  // move it to another day.
  CTime DateOfCell(int n, int hour) const;
  void NotifyParent();
  void Blink();

  CTime targetMonth_;
  int blinkAlpha_ = 255;
  UINT_PTR blinkTimer_ = 0;
  int focusCell_ = -1;
  BITMAP cellImage_{};
  BITMAP headerImage_{};
  CBitmap* focusImage_ = nullptr;
  CFont* headerFont_ = nullptr;
  int slideSpeed_ = 0;
  int slideOffset_ = 0;
  UINT_PTR slideTimer_ = 0;

  DECLARE_MESSAGE_MAP()
};

// The weekday chooser: each weekday header is a toggle, and each day of the month sits in its
// weekday's column, lit when that weekday is chosen. Return tells the parent.
class CWeekCalendarCtrl : public CCalendarCtrl {
  DECLARE_DYNAMIC(CWeekCalendarCtrl)

 public:
  CWeekCalendarCtrl();

  // Index 0 Sunday to 6 Saturday.
  bool chosenDays[7] = {};

  // Header column 0..6 under a design x, or -1 right of the seventh.
  int ColumnAt(int x) const;

 protected:
  BOOL OnKey(UINT message, UINT key, LPARAM lParam) override;
  void DrawDays(CDC* dc, const RECT* rect, CDC* helperDc) override;
  void DrawHeaderCell(CDC* dc, const RECT& cell, CDC* helperDc, int index, const CTime& day) override;

  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnSetFocus(CWnd* previous);
  void OnTimer(UINT_PTR id);

 private:
  bool HasFocusColumn() const { return focusCell_ >= 0 && focusCell_ <= 6; }
  // The header and day images of the focused column by its choice.
  void FocusLooks(int chosenHeader, int plainHeader, int day);
  int ImageIndexOf(const CBitmap* image) const;

  CBitmap* headerFocusImage_ = nullptr;

  DECLARE_MESSAGE_MAP()
};
