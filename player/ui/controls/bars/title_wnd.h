// The title bar: a styled window from "Title.xml" that drags its owner by the bar, maximises and
// restores it on a double click, and can lay itself out right to left.
#pragma once

#include "player/ui/controls/bars/style_wnd.h"

class CTitleWnd : public CStyleWnd {
 public:
  // Right-to-left artwork moves this far right.
  static constexpr int kRightToLeftShift = 122;

  CTitleWnd(CWnd* owner, BOOL ownerSuppliesControls, int rightToLeft);

  // Whether the bar is as wide as its full artwork wants: the client width against the style's
  // minimum width, at every size.
  bool IsWide() const { return wide_; }

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);

  void DrawImages(CDC* memory, CDC* images, const RECT& client, const RECT& paint) override;
  bool ScaledButtonExclusion() const override { return false; }

 private:
  bool OwnerMaximised() const;

  bool wide_ = true;
  bool dblClickPending_ = false;
  int rightToLeft_;

  DECLARE_MESSAGE_MAP()
};
