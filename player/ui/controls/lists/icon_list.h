// The icon grid of the media pages: rows laid out as icons with captions, scrolled a page at a
// time with a slide, cross-faded into a new order after a sort.
#pragma once

#include <vector>

#include "player/ui/controls/lists/effect_list.h"

class CIconList : public CEffectList {
  DECLARE_DYNAMIC(CIconList)

 public:
  static constexpr UINT_PTR kSortTimer = 100;
  static constexpr UINT_PTR kScrollTimer = 101;
  static constexpr UINT kAnimationPeriodMs = 30;

  CIconList();

  int SetItemState(int row, int image, int secondImage);
  int GetItemState(int row, int* image, int* secondImage) const;
  void SetCellSize(int width, int height);
  // The gap between icons, in design units.
  void SetItemSpacing(int gap) { spacing_ = gap; }
  // Pages: the top row moves by whole pages with a slide; 0 when it cannot move.
  int Scroll(int pages) override;
  // Page Down and Page Up: a page scroll that carries the current row along (on the first or
  // last page, the current row goes to that end) and tells the parent (LVN_ITEMCHANGED); 0 when
  // nothing changed.
  int PageBy(int pages);

  int GetColumns() const { return columns_; }
  int GetOffset() const { return offset_; }
  bool SortAnimating() const { return sortTimer_ != 0; }
  bool ScrollAnimating() const { return scrollTimer_ != 0; }
  // The row under a point in client pixels (may lie past the rows).
  int HitTest(POINT p) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  virtual void DrawSelectedIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha);
  virtual void DrawIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha);

  void OnFontChanged(CFont* font) override;
  void OnDesignSizeChanged() override;
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  LRESULT OnKey(UINT message, UINT key, LPARAM lParam) override;
  void OnBeforeSort(int hint) override;
  void OnAfterSort(int hint) override;
  // The sort cross-fade draws the rows' old order: a removed row ends it.
  void OnRowsRemoved() override { StopSort(); }
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

  // Blends state image `index` (image size) into `rect` through the source DC.
  void BlendStateImage(CDC* target, CDC* source, int index, const RECT& rect, BYTE alpha);
  // Draws one row's icon through DrawIcon or DrawSelectedIcon, its image selected into source.
  void DrawRowIcon(CDC* dc, CDC* source, const EffectListRow& row, bool selected, const RECT& cell, BYTE alpha);

  int imageWidth_ = 0;
  int imageHeight_ = 0;

 private:
  void Layout(bool fromFont);
  void StopSort();
  void StopScroll();
  void SortTick();
  void ScrollTick();
  void DrawCaption(CDC* dc, const CString& text, const RECT& cell, bool selected);
  void MoveTo(int row);

  UINT_PTR sortTimer_ = 0;
  UINT_PTR scrollTimer_ = 0;
  int offset_ = 0;
  int velocity_ = 0;
  std::vector<EffectListRow*> previousOrder_;
  int captionHeight_ = 0;
  int columns_ = 0;
  int spacing_ = 10;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int fontHeight_ = 0;
};
