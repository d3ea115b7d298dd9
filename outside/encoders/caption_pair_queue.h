// Line-21 byte pairs waiting for the pictures of their time. A sample of pairs holds one pair a
// frame from its start, so the pairs are spaced by the pictures' own frame time (25 a second on
// PAL, 30000/1001 on NTSC): each picture then takes the pairs of its frame, no more.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/dshow/core/media_types.h"

class CaptionPairQueue {
 public:
  // A/53 allows 31 caption triplets a picture.
  static constexpr size_t kPerPicture = 31;
  // Beyond a minute of pairs (no pictures coming) the oldest go.
  static constexpr size_t kBacklog = 1800;
  static constexpr REFERENCE_TIME kNtscFrame = 10000000LL * 1001 / 30000;

  // The pictures' frame time in 100-ns units; a value of zero or less keeps NTSC's.
  void SetFrameTime(REFERENCE_TIME frame);
  REFERENCE_TIME FrameTime() const { return frame_; }

  void Add(REFERENCE_TIME start, const BYTE* pairs, LONG size);
  // The cc_data triplets (field 1) of the pairs due before `stop`, oldest first.
  std::vector<BYTE> TakeBefore(REFERENCE_TIME stop);
  void Clear() { pairs_.clear(); }

 private:
  struct Pair {
    REFERENCE_TIME time;
    BYTE bytes[2];
  };
  REFERENCE_TIME frame_ = kNtscFrame;
  std::deque<Pair> pairs_;
};

CORVEXA_EXPORT_END
