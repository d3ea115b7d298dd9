/*
 * Pulses the current icon's alpha from a timer and lays frame images over thumbnails. Gaining
 * focus starts the timer, each tick moves one signed counter and repaints, and the base's drawing
 * then reaches DrawSelectedIcon, where the counter's magnitude replaces the alpha passed in.
 * Losing focus or destroying the window stops the pulse.
 */
#include "player/ui/controls/lists/fade_icon_list.h"

IMPLEMENT_DYNAMIC(CFadeIconList, CIconList)
IMPLEMENT_DYNAMIC(CPicIconList, CFadeIconList)

void CFadeIconList::StopPulse() {
  if (pulseTimer_ != 0 && m_hWnd != nullptr) KillTimer(kPulseTimer);
  pulseTimer_ = 0;
  pulseAlpha_ = 255;
}

void CFadeIconList::DrawSelectedIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) {
  CIconList::DrawSelectedIcon(target, source, rect, PulseAlpha(alpha));
}

LRESULT CFadeIconList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS: {
      const LRESULT result = CIconList::WindowProc(message, wParam, lParam);
      // With no current row the focus starts no pulse, and a pulse already running is not
      // restarted.
      if (PulsesOnFocus() && GetFocusRow() >= 0 && pulseTimer_ == 0) pulseTimer_ = SetTimer(kPulseTimer, kPulsePeriodMs);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CIconList::WindowProc(message, wParam, lParam);
      StopPulse();
      return result;
    }
    case WM_TIMER:
      // The base's sort and scroll ticks (100 and 101) arrive here too, as can a pulse tick still
      // queued after KillTimer.
      if (wParam != kPulseTimer || pulseTimer_ == 0) return CIconList::WindowProc(message, wParam, lParam);
      // 255 down to 105 by tens, then 100 up to 255, and again.
      pulseAlpha_ += 10;
      // The sign is the direction: below zero the same +10 shrinks the magnitude. So 250 becomes
      // 260 and wraps to -255, and -105 becomes -95 and turns to 100.
      if (pulseAlpha_ > 255) pulseAlpha_ = -255;
      else if (pulseAlpha_ > -100 && pulseAlpha_ < 0) pulseAlpha_ = 100;
      Invalidate(FALSE);
      return 0;
    case WM_DESTROY:
      StopPulse();
      return CIconList::WindowProc(message, wParam, lParam);
    default:
      return CIconList::WindowProc(message, wParam, lParam);
  }
}

// The picture under its frame (state image 0), both at the icon's alpha.
void CPicIconList::DrawIcon(CDC* target, CDC* source, const RECT& rect, BYTE alpha) {
  CIconList::DrawIcon(target, source, rect, alpha);
  BlendStateImage(target, source, 0, rect, alpha);
}

// The current picture under the selected frame (state image 1).
void CPicIconList::DrawSelectedIcon(CDC* target, CDC* source, const RECT& rect, BYTE) {
  const BYTE alpha = PulseAlpha(255);
  CIconList::DrawSelectedIcon(target, source, rect, alpha);
  BlendStateImage(target, source, 1, rect, alpha);
}
