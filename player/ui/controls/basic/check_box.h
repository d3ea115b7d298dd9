// Check box and radio button on the push button: a checked flag answered through BM_GETCHECK
// and BM_SETCHECK, toggled by a completed press, shown with one of two sets of four looks.
#pragma once

#include "player/ui/controls/basic/effect_button.h"

class CCheckBox : public CEffectButton {
  DECLARE_DYNAMIC(CCheckBox)

 public:
  // Table entries 4-11: normal, pushed, focused and disabled looks, checked then unchecked.
  static constexpr int kCheckedLook[4] = {4, 6, 8, 10};
  static constexpr int kUncheckedLook[4] = {5, 7, 9, 11};

  CCheckBox(BOOL radio, BOOL notify);
  ~CCheckBox() override;

  virtual void UpdateStateImages();
  BOOL OnClick() override;
  bool IsRadio() const { return radio_; }
  bool IsChecked() const { return isChecked_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void OnDesignSizeChanged() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

  // The box image within the row: its size, less in proportion where the row is lower.
  void FitBox();

  SIZE boxImage_{};
  bool groupStart_ = false;
  bool radio_;
  bool isChecked_ = false;
  bool notify_;
};
