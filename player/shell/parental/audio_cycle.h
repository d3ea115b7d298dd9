// The next audio stream of a DVD: one past the current, back to 0 at the end.
#pragma once

namespace parental {

inline int NextDvdAudioStream(int current, int available) {
  const int next = current + 1;
  return next >= available ? 0 : next;
}

}  // namespace parental
