// The next audio stream of a DVD: one past the current, back to 0 at the end.
#pragma once

#include "player/ui/pages/osd/dvd_navigator.h"

namespace parental {

inline int NextDvdAudioStream(int current, int available) {
  const int next = current + 1;
  return next >= available ? 0 : next;
}

// Asks the navigator where it stands and selects the next stream; failures are not reported.
inline void CycleDvdAudio(IDvdInfo2& info, IDvdControl2& control) {
  ULONG count = 0, current = 0;
  info.GetCurrentAudio(&count, &current);
  control.SelectAudioStream(
      static_cast<ULONG>(NextDvdAudioStream(static_cast<int>(current), static_cast<int>(count))), 0, nullptr);
}

}  // namespace parental
