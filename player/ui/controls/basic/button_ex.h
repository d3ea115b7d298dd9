// The bitmap button of the title, tool and function bars: an owner-draw system button showing
// one of four bitmaps stretched over it, lit while the pointer is over it or it has the focus.
#pragma once

#include "platform/mfc/ui/cbutton.h"
#include "platform/mfc/ui/gdi_object.h"

class CButtonEx : public CButton {
 public:
  enum Look { kNormal = 0, kPushed = 1, kHot = 2, kDisabled = 3 };

  CButtonEx() = default;

  // Takes each non-null handle (the button owns it then; one given before is deleted).
  void SetBitmaps(HBITMAP normal, HBITMAP pushed, HBITMAP hot, HBITMAP disabled);
  // Loads each named file in this order; FALSE at the first that does not load (the earlier
  // ones stay).
  BOOL LoadBitmaps(const WCHAR* normal, const WCHAR* pushed, const WCHAR* hot, const WCHAR* disabled);
  // 1 pushed, 2 hot, 3 disabled, anything else normal.
  CBitmap& GetBitmap(int which);
  bool IsTracking() const { return tracking_; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool tracking_ = false;
  CBitmap normalBitmap_;
  CBitmap pushedBitmap_;
  CBitmap hotBitmap_;
  CBitmap disabledBitmap_;
};
