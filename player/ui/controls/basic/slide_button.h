// A push button drawn from three pieces (left end, stretched middle, right end), so one set of
// images fits any width; in blend mode its normal look is blended over what lies behind it.
#pragma once

#include "player/ui/controls/basic/effect_button.h"

// The three pieces from entry `base` (left, middle, right) placed across `hitRect`: the ends at
// their own width and colour-keyed, the middle stretched between them.
void DrawThreePieces(CDC* dc, CDC* bitmapDc, const std::vector<CBitmap*>& table, int base, const RECT& hitRect,
                     COLORREF colorKey);

class CSlideButton : public CEffectButton {
  DECLARE_DYNAMIC(CSlideButton)

 public:
  CSlideButton();
  ~CSlideButton() override;

  BOOL SetState(int index) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  BOOL blendMode = FALSE;
  bool IsThreePiece() const { return threePiece_; }

 protected:
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  enum class NormalDrawer { None, AlphaImage, FaintImage, AlphaPieces, Nothing };
  void DrawFocusedOver(CDC* dc, CDC* bitmapDc);
  void DrawNormal(CDC* dc, CDC* bitmapDc);

  bool threePiece_ = false;
  NormalDrawer normalDrawer_ = NormalDrawer::None;
};
