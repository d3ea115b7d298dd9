// A check box drawn from three pieces per look, with the caption inside the face, so one set
// of images fits any width; the whole face is clickable.
#pragma once

#include "player/ui/controls/basic/check_box.h"

class CSlideCheckBox : public CCheckBox {
  DECLARE_DYNAMIC(CSlideCheckBox)

 public:
  // First entry (left piece) of each look's three pieces.
  enum Piece {
    kCheckedNormal = 12, kCheckedPushed = 15, kCheckedFocused = 18, kCheckedDisabled = 21,
    kUncheckedNormal = 24, kUncheckedPushed = 27, kUncheckedFocused = 30, kUncheckedDisabled = 33,
  };

  CSlideCheckBox(BOOL radio, BOOL notify);
  ~CSlideCheckBox() override;

  bool IsThreePiece() const { return threePiece_; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  bool threePiece_ = false;
};
