/*
 * Checks the packed aspect and frame-rate byte against a table of inputs, most of them durations
 * at or near a rate threshold.
 */
#include "graph/digital/video_format.h"

#include <gtest/gtest.h>

namespace {

TEST(AspectFrameRateByte, CodesFollowTheThresholds) {
  struct Case {
    LONG x, y;
    LONGLONG duration;
    // High nibble aspect, low nibble rate: 16:9 at 400000 gives 3 and 3, so 0x33.
    BYTE expected;
  } cases[] = {
      {16, 9, 400000, 0x33},   {4, 3, 333667, 0x24},   {4, 3, 417084, 0x21},   {4, 3, 417083, 0x21},
      {4, 3, 417082, 0x22},    {4, 3, 416666, 0x22},   {4, 3, 400000, 0x23},   {4, 3, 333333, 0x25},
      {4, 3, 200000, 0x26},    {4, 3, 166833, 0x27},   {4, 3, 166666, 0x28},   {1, 1, 400000, 0x13},
      {221, 100, 400000, 0x43}, {720, 576, 400000, 0x23}, {0, 0, 400000, 0x13},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AspectFrameRateByte(c.x, c.y, c.duration), c.expected) << c.x << ":" << c.y << " @" << c.duration;
}

}  // namespace
