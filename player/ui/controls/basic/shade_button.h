// A push button that draws a soft drop shadow under its face while it shows its focused look.
#pragma once

#include "player/ui/controls/basic/effect_button.h"

class CShadeButton : public CEffectButton {
  DECLARE_DYNAMIC(CShadeButton)

 public:
  explicit CShadeButton(bool rounded);

  void DrawUnder(CDC* dc, CDC* bitmapDc) override;

 protected:
  void OnDesignSizeChanged() override;

 private:
  bool rounded_;
  int shadowHeight_ = 13;
  int shadowWidth_ = 8;
};
