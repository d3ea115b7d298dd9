// One frame of a list's cross-fade in one pass over the pixels: the old picture with constant
// alpha 255 - a, then the new one with alpha a, each at its own row offset, over a cleared
// buffer. The result is the same, byte for byte, as the two constant-alpha blends it replaces
// (their rounding, the opaque sources' alpha included), at a third of their memory traffic.
#pragma once

#include <cstdint>

struct CrossFadeImage {
  const uint32_t* bits = nullptr;  // top-down 32-bit rows
  int stride = 0;                  // pixels from one row to the next
  int y = 0;                       // the destination row its first row lands on
};

// Writes destination rows [top, bottom) and columns [left, right) of `dst` (rows `dstStride`
// pixels apart); both images are `width` x `height`, columns the destination's own. A row that
// neither image covers is left cleared.
void CrossFade(uint32_t* dst, int dstStride, int left, int top, int right, int bottom, const CrossFadeImage& oldImage,
               const CrossFadeImage& newImage, int width, int height, int alpha);
