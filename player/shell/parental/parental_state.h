// What parental control keeps on a video window besides the window's own fields: the rating label
// and the rating of the programme on screen. Blocked, the schedule's bypass and the notice are the
// window's `parentalBlocked`, `parentalBypass` and `blockNotice`, which its picture and the state
// commands read: one flag each, so a block is what the window paints and a recording start sees.
#pragma once

#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

struct ParentalWindowState {
  CString ratingLabel;
  std::vector<std::pair<int, int>> ratings;  // (dimension, value) in delivery order
  int ratingCount = 0;
  int ratingRegion = 0;
};
