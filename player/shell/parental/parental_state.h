// What parental control keeps on a video window: blocked or not, the schedule's bypass, the
// rating label and block notice, and the rating of the programme on screen.
#pragma once

#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

struct ParentalWindowState {
  BOOL blocked = FALSE;
  BOOL bypass = FALSE;  // set by schedule firing: the recording's window is not examined
  CString ratingLabel;
  CString blockNotice;
  std::vector<std::pair<int, int>> ratings;  // (dimension, value) in delivery order
  int ratingCount = 0;
  int ratingRegion = 0;
};
