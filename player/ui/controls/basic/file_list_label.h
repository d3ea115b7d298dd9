// A multi-line text area for lists of names and long descriptions: lines shortened with a path
// ellipsis, long paths split onto two lines, one long text word-wrapped; text taller than the
// control scrolls slowly up and back, resting at each end. Marked lines show "! " in red.
// Without lines it shows its window text word-wrapped, its line breaks kept (the layout's
// multi-line labels, which pages fill as plain labels).
#pragma once

#include <vector>

#include "player/ui/controls/basic/label.h"

class CFileListLabel : public CLabel {
  DECLARE_DYNAMIC(CFileListLabel)

 public:
  enum StyleFlag { kList = 1, kPathEllipsis = 2, kLongText = 4, kScroll = 8 };
  enum WrapMode { kWrapText = 1, kSplitPaths = 2 };
  struct Line {
    CString text;
    RECT rect{};
    BOOL marked = FALSE;
  };
  static constexpr UINT_PTR kScrollTimerId = 1;
  static constexpr UINT kScrollPeriodMs = 30;
  static constexpr DWORD kRestMs = 500;

  CFileListLabel() = default;
  ~CFileListLabel() override;

  BOOL Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void AddLine(const WCHAR* text, BOOL marked);
  BOOL Clear();
  int SetStyleFlags(int flags);
  int SetWrapMode(int mode);
  COLORREF SetTextColor(COLORREF color);

  const std::vector<Line>& Lines() const { return lines_; }
  int ScrollOffset() const { return scrollOffset_; }
  bool ScrollTimerRuns() const { return scrollTimer_ != 0; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  void Layout(CDC* dc);
  void StartScrolling(int totalHeight);
  void ScrollStep();
  void Rest();
  bool WrappedMode() const { return (styleFlags_ & kScroll) != 0 && wrapMode_ == kWrapText; }

  std::vector<Line> lines_;
  int styleFlags_ = kList;
  int wrapMode_ = kWrapText;
  UINT_PTR scrollTimer_ = 0;
  BOOL scrollingBack_ = FALSE;
  int overflow_ = 0;
  int scrollOffset_ = 0;
  COLORREF textColor_ = 0xFFFFFF;
  BOOL laidOut_ = FALSE;
  // The end of a rest at either end of the scroll (tick count), 0 while moving: the rest is
  // timer state, so the window's thread keeps running through it.
  DWORD restUntil_ = 0;
  bool restArmed_ = false;
  bool countedWindow_ = false;
};
