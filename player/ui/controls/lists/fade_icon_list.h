// Icon grids with a live current icon: CFadeIconList pulses the focused icon between full and
// faint; CPicIconList shows picture thumbnails with a frame image over each.
#pragma once

#include <cstdlib>

#include "player/ui/controls/lists/icon_list.h"

class CFadeIconList : public CIconList {
  DECLARE_DYNAMIC(CFadeIconList)

 public:
  static constexpr UINT_PTR kPulseTimer = 1;
  static constexpr UINT kPulsePeriodMs = 40;

  CFadeIconList() = default;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int GetPulseAlpha() const { return pulseAlpha_; }
  bool Pulsing() const { return pulseTimer_ != 0; }

 protected:
  void DrawSelectedIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) override;
  // Whether focus gain starts the pulse.
  virtual bool PulsesOnFocus() const { return true; }
  BYTE PulseAlpha(BYTE alpha) const { return pulseTimer_ != 0 ? static_cast<BYTE>(std::abs(pulseAlpha_)) : alpha; }

 private:
  void StopPulse();

  int pulseAlpha_ = 255;
  UINT_PTR pulseTimer_ = 0;
};

class CPicIconList : public CFadeIconList {
  DECLARE_DYNAMIC(CPicIconList)

 public:
  CPicIconList() = default;

 protected:
  void DrawIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) override;
  void DrawSelectedIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) override;
  bool PulsesOnFocus() const override { return false; }
};
