// Static text over the page background: white, or grey when disabled, whatever colour the page
// answers; keys go on to the parent.
#pragma once

#include "player/ui/controls/common_control.h"

class CLabel : public CCommonControl {
  DECLARE_DYNAMIC(CLabel)

 public:
  CLabel();
  ~CLabel() override;

  BOOL Create(const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  static int LiveWindowCount();

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  bool countedWindow_ = false;
};
