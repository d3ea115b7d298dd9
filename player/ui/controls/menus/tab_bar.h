// The tab strip of the tabbed pages: a fixed-width tab control painted entirely by itself in
// design units over a copy of the page background. The selected tab shows the background with
// white text, the others are greyed with black text; yellow and olive bars frame them.
#pragma once

#include "platform/mfc/ui/ctabctrl.h"

class CBitmap;
class CDC;
class CFont;
class CResHolder;

class CTabBar : public CTabCtrl {
  DECLARE_DYNAMIC(CTabBar)

 public:
  explicit CTabBar(CResHolder* holder);
  ~CTabBar() override;

  void SetDesignRect(const RECT& rect);
  // Takes a copy of `rect` from `dc` unless an image exists and `force` is absent or 0.
  void SetBackground(CDC* dc, const RECT* rect, const int* force);
  CBitmap* GetBackground() const { return background_; }

  SIZE GetTabSize() const { return tabSize_; }
  double GetScaleX() const { return scaleX_; }
  double GetScaleY() const { return scaleY_; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  virtual void DrawTabFrame(LPDRAWITEMSTRUCT item);
  virtual void DrawPanel(LPDRAWITEMSTRUCT) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void TakeScale(int cx, int cy);
  void HideArrows();
  void PaintInto(CDC* target, const RECT& area);

  CBitmap* background_ = nullptr;
  CFont* font_ = nullptr;
  RECT designRect_{};
  SIZE tabSize_{0, 0};
  SIZE clientSize_{0, 0};
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
};
