/*
 * Packs a picture aspect and a frame duration into one byte, testing each against descending
 * thresholds.
 */
#include "graph/digital/video_format.h"

BYTE AspectFrameRateByte(LONG aspectX, LONG aspectY, LONGLONG frameDuration) {
  // The 1.001 margin keeps 9/16 and 3/4 on their own codes despite rounding.
  double r = aspectX > 0 ? static_cast<double>(aspectY) / aspectX * 1.001 : 1.0;
  BYTE aspect = r >= 1.0 ? 1 : r >= 0.75 ? 2 : r >= 0.5625 ? 3 : 4;
  struct Step {
    LONGLONG atLeast;
    BYTE code;
  };
  // Longest duration first, because the loop stops at the first match: 333667 gives 4, 333666
  // gives 5.
  static constexpr Step kRates[] = {{417083, 1}, {416666, 2}, {400000, 3}, {333667, 4},
                                    {333333, 5}, {200000, 6}, {166833, 7}};
  BYTE rate = 8;
  for (const Step& step : kRates) {
    if (frameDuration >= step.atLeast) {
      rate = step.code;
      break;
    }
  }
  return static_cast<BYTE>(aspect << 4 | rate);
}
