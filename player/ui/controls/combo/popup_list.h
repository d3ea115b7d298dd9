// The drop-down list of the bitmap combo box: a borderless top-level window of at most six
// rows drawn from bitmap pieces, with a thumb scroll bar when the items do not fit, animated
// scroll steps on a timer, a marquee for the hot row's long text and colour swatches. It reads
// the combo box's texts in place and asks the combo box to close with kPopupListClose; the keys
// stay with the combo box, which calls the operations below.
#pragma once

#include <vector>

#include "platform/mfc/ui/cwnd.h"

class CBitmap;
class CFont;
class CRgn;

// Posted by the list to its combo box: close and commit the hot item.
inline constexpr UINT kPopupListClose = 1124;
// The list window's id and the notification code of a finished scroll step.
inline constexpr UINT kPopupListId = 10000;
inline constexpr WORD kPopupListScrolled = 10;

// The colour of a "ColorBar_" item: the eight names exactly, grey for any other.
COLORREF ColorBarColor(const CString& text);
bool IsColorBar(const CString& text);

class CPopupList : public CWnd {
 public:
  // Row pieces in slot order of the combo box (8..13) and arrows (up, up disabled, down, down disabled).
  enum Piece { kLeft = 0, kLeftHot, kMiddle, kMiddleHot, kRight, kRightHot, kPieceCount };
  enum Arrow { kUp = 0, kUpDisabled, kDown, kDownDisabled, kArrowCount };

  CPopupList(CWnd* owner, const std::vector<CString>* items);
  ~CPopupList() override;

  void SetVisibleItemCount(int rows) { visibleRows_ = rows; }
  CFont* SetFont(CFont* font);
  void SetCurSel(int index);
  // Moves the hot item (keys, type-ahead) and keeps the selection a dismissal goes back to.
  void MoveHot(int index);
  int GetCurSel() const { return hotItem_; }
  void SetPieces(CBitmap* const pieces[kPieceCount], CBitmap* const arrows[kArrowCount]);
  BOOL CreateList(const RECT& screenRect);
  void ScrollUp();
  void ScrollDown();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int designWidth = 0;
  int designHeight = 0;
  BOOL rightToLeft = FALSE;
  bool opensDownward = true;

  // What the list shows, for its owner's tests.
  int FirstVisible() const { return firstVisible_; }
  int RowHeight() const { return rowHeight_; }
  int VisibleRows() const { return visibleRows_; }
  int AnimationOffset() const { return animationOffset_; }
  bool Scrolling() const { return scrollDirection_ != 0; }
  bool Repeating() const { return repeating_; }
  bool CanScrollUp() const { return canScrollUp_; }
  bool CanScrollDown() const { return canScrollDown_; }
  bool HasScrollBar() const { return visibleRows_ < Count(); }
  RECT UpArrowRect() const { return upRect_; }
  RECT DownArrowRect() const { return downRect_; }
  RECT ThumbRect() const;  // design units
  bool MarqueeRuns() const { return marqueeTimer_ != 0; }
  const CString& MarqueeText() const { return marqueeText_; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  // Draws the whole list into `target` at (0, 0), as a paint would.
  void PrintTo(CDC* target);

 private:
  int Count() const { return items_ != nullptr ? static_cast<int>(items_->size()) : 0; }
  void UpdateScrollFlags();
  void Render(CDC* target, const RECT& deviceArea);
  void DrawScrollBar(CDC* dc, const RECT& designArea, CDC* bitmapDc);
  void DrawRows(CDC* dc, CDC* bitmapDc);
  void RepaintRows(int bottom);
  void StartScroll(int direction);
  void ScrollFrame();
  void EndScroll();
  void CompleteScroll();
  void ArmRepeat();
  void RepeatTick();
  void OnHover(POINT device);
  void StartMarquee();
  void MarqueeTick();
  void StopMarquee();
  void OnPress(POINT device);
  void OnRelease();
  void DragThumb(int y);
  int Layout();
  void ApplyRegion(int cx, int cy);
  RECT DeviceRect(const RECT& design) const;

  CWnd* owner_;
  const std::vector<CString>* items_;
  CBitmap* pieces_[kPieceCount] = {};
  CBitmap* arrows_[kArrowCount] = {};
  CFont* font_ = nullptr;
  bool draggingThumb_ = false;
  int initialSelection_ = -1;
  int hotItem_ = -1;
  bool thumbHover_ = false;
  int hotRowHitWidth_ = 0;
  int rowHeight_ = 0;
  int animationOffset_ = 0;
  bool canScrollDown_ = false;
  bool canScrollUp_ = false;
  RECT downRect_{};
  RECT upRect_{};
  int firstVisible_ = 0;
  bool repeating_ = false;
  int repeatInterval_ = 100;
  bool repeatUp_ = false;
  int visibleRows_ = 4;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  CRgn* region_ = nullptr;
  RECT clientRect_{};
  RECT marqueeRect_{};
  SIZE marqueeExtent_{};
  UINT_PTR marqueeTimer_ = 0;
  int marqueeItem_ = -1;
  int marqueeEnd_ = 0;
  int marqueeTicks_ = 0;
  bool marqueePause_ = false;
  bool pageStep_ = false;
  CString marqueeText_;
  // The running scroll step: +1 up, -1 down, 0 none; its page flag was taken at the start.
  int scrollDirection_ = 0;
  bool scrollPage_ = false;
};
