// The busy indicator: a small child over the main window that pulses two images and spins two
// others while a long operation runs; it lives on the main window's loading thread.
#pragma once

#include "player/ui/controls/common_control.h"

class CLoadingWnd : public CCommonControl {
  DECLARE_DYNAMIC(CLoadingWnd)

 public:
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kPeriodMs = 30;

  CLoadingWnd();

  float Angle() const { return angle_; }
  int Pulse() const { return pulse_; }

  // WM_PRINT draws the indicator as it shows now, over what the target holds.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void Draw(CDC*, const RECT*, CDC*) override {}

  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();

 private:
  void Render(CDC* back, CDC* images, const RECT& area);
  void RenderInto(CDC* target, const RECT& area, bool whole);
  void Blend(CDC* dc, CDC* imageDc, int index, int x, int y, int alpha);

  UINT_PTR timer_ = 0;
  float angle_ = 0.0f;
  int pulse_ = 25;

  DECLARE_MESSAGE_MAP()
};
