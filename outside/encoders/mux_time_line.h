#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>

// The times a multiplexer writes for a broadcast's pictures and sound (90 kHz).
// A broadcast's times jump (a clock wrap, a seam, a stale picture from before a retune) and its
// B-pictures state no decoding time; the muxer needs each stream's decoding times to rise, and
// the two streams to stay together.
class MuxTimeLine {
 public:
  static constexpr int64_t kNone = INT64_MIN;
  static constexpr int kVideo = 0;
  static constexpr int kAudio = 1;
  static constexpr int kReorder = 4;

  // The time to write for a unit of `stream` stated as `raw`: the stream's own line, carried on
  // where the input jumps. A jump is taken as a wrap of the clock when it is one, else as the
  // jump the other stream took; else the line goes on after a short gap, and the other stream
  // comes with it when it was this stream's old line that ran apart from both.
  int64_t Place(int stream, int64_t raw);

  // The decoding time of a picture whose (placed) presentation time is `pts` and whose coding
  // type is `type` (1 I, 2 P, 3 B, 0 not found): a B-picture is decoded when shown, an I- or
  // P-picture when the picture before it in display order is. kNone where the picture would
  // have to be decoded before the last one written (a B-picture whose references came before
  // the recording began, which cannot be decoded).
  int64_t PictureDecodeTime(int64_t pts, int type);

  // The decoding time of a picture that states none, from its presentation time alone: pictures
  // are decoded in the order they come and none later than it is shown, with room for up to
  // kReorder pictures to come before ones shown earlier (as H.264's B-pictures do). kNone as for
  // PictureDecodeTime.
  int64_t ReorderedDecodeTime(int64_t pts);

  // How many pictures may come before ones shown earlier (kReorder unless told).
  void SetReorder(int pictures) { reorderDepth_ = pictures < 0 ? 0 : pictures > kReorder ? kReorder : pictures; }

  // The picture period from a sequence header's frame rate code (an unknown code keeps 25 Hz).
  void SetFrameRateCode(int code);

 private:
  bool Fits(int stream, int64_t time) const;

  int64_t offset_[2] = {0, 0};
  int64_t last_[2] = {kNone, kNone};
  int64_t lastAnchorPts_ = kNone;
  int64_t lastDts_ = kNone;
  int64_t period_ = 3600;
  int64_t reorder_[kReorder + 1] = {};
  bool reorderStarted_ = false;
  int reorderDepth_ = kReorder;
};

// The coding type of the first picture whose header starts in `data` (1 I, 2 P, 3 B; 0 none).
int MpegPictureType(const uint8_t* data, size_t size);

CORVEXA_EXPORT_END
