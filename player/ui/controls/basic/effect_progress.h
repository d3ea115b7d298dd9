// A progress bar whose filled part is tiled from a pattern image; while animated the pattern
// runs to the right and the tiles shimmer in transparency.
#pragma once

#include "player/ui/controls/common_control.h"

class CEffectProgress : public CCommonControl {
  DECLARE_DYNAMIC(CEffectProgress)

 public:
  static constexpr UINT_PTR kAnimationTimerId = 1;

  CEffectProgress();

  void SetRange(int min, int max) {
    minPos_ = min;
    maxPos_ = max;
  }
  void GetRange(int* min, int* max) const {
    *min = minPos_;
    *max = maxPos_;
  }
  int SetPos(int pos) { return std::exchange(pos_, pos); }
  int GetPos() const { return pos_; }
  int StepIt();
  int SetStep(int step) { return stepSize_ = step; }
  void StartAnimation();
  void StopAnimation();

  int Phase() const { return phase_; }
  BYTE Alpha() const { return alpha_; }
  // The filled width for a bar `barWidth` wide: proportional to pos within the range, clamped,
  // empty for an empty range.
  int FilledWidth(int barWidth) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void OnStateBitmapChanged(int index, CBitmap* bitmap) override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  int phase_ = 0;
  int tileWidth_ = 0;
  int stepSize_ = 1;
  bool alphaRising_ = false;
  BYTE alpha_ = 255;
  UINT_PTR timer_ = 0;
  int pos_ = 0;
  int minPos_ = 0;
  int maxPos_ = 100;
};
