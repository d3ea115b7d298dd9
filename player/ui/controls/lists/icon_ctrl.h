// One image breathing in and out: it shrinks by up to 6 units on every side and grows back,
// one cycle per 12 ticks of 60 ms.
#pragma once

#include "player/ui/controls/common_control.h"

class CIconCtrl : public CCommonControl {
  DECLARE_DYNAMIC(CIconCtrl)

 public:
  static constexpr UINT_PTR kTimer = 1;
  static constexpr UINT kPeriodMs = 60;

  CIconCtrl();

  void Start();
  int GetPhase() const { return phase_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  UINT_PTR timer_ = 0;
  int phase_ = 0;
};
