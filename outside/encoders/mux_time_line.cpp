#include "outside/encoders/mux_time_line.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr int64_t kSecond = 90000;
constexpr int64_t kTimeWrap = int64_t(1) << 33;
// B-pictures come before pictures shown earlier: a stream's times step back this far normally.
constexpr int64_t kBackJump = kSecond;
constexpr int64_t kForwardJump = 10 * kSecond;
// How far apart a multiplex's pictures and sound may run.
constexpr int64_t kApart = 5 * kSecond;
constexpr int64_t kJumpGap = 3600;

}  // namespace

bool MuxTimeLine::Fits(int stream, int64_t time) const {
  return time >= last_[stream] - kBackJump && time <= last_[stream] + kForwardJump;
}

int64_t MuxTimeLine::Place(int stream, int64_t raw) {
  if (raw == kNone) return kNone;
  const int other = 1 - stream;
  const bool otherRuns = last_[other] != kNone;
  if (last_[stream] == kNone) {
    // A stream that starts late joins the line the other one is on.
    if (otherRuns) offset_[stream] = offset_[other];
    return last_[stream] = raw + offset_[stream];
  }
  int64_t out = raw + offset_[stream];
  if (!Fits(stream, out)) {
    bool placed = false;
    for (int64_t wrap : {kTimeWrap, -kTimeWrap}) {
      if (!placed && Fits(stream, out + wrap)) {
        offset_[stream] += wrap;
        placed = true;
      }
    }
    const int64_t onOther = raw + offset_[other];
    if (!placed && otherRuns &&
        (Fits(stream, onOther) || (onOther > last_[stream] && std::llabs(onOther - last_[other]) <= kApart))) {
      // The other stream took this jump already, or this one comes back to it.
      offset_[stream] = offset_[other];
      placed = true;
    }
    if (!placed) {
      offset_[stream] = last_[stream] + kJumpGap - raw;
      // This stream's old line had run away from the other's, which its new times agree with:
      // the old line was the odd one, and the other stream moves on with this one.
      if (otherRuns && last_[stream] - last_[other] > kApart && std::llabs(onOther - last_[other]) <= kApart)
        offset_[other] = offset_[stream];
    }
    out = raw + offset_[stream];
  }
  return last_[stream] = out;
}

int64_t MuxTimeLine::PictureDecodeTime(int64_t pts, int type) {
  if (pts == kNone) return kNone;
  int64_t dts = pts;
  if (type != 3) {
    // Before the first reference picture nothing says how far ahead of its decoding it is
    // shown: room for two B-pictures.
    dts = lastAnchorPts_ != kNone && lastAnchorPts_ < pts ? lastAnchorPts_ : pts - 3 * period_;
    if (lastDts_ != kNone && dts <= lastDts_) dts = lastDts_ + 1;
    if (dts > pts) return kNone;
    lastAnchorPts_ = pts;
  } else if (lastDts_ != kNone && dts <= lastDts_) {
    return kNone;
  }
  return lastDts_ = dts;
}

int64_t MuxTimeLine::ReorderedDecodeTime(int64_t pts) {
  if (pts == kNone) return kNone;
  if (!reorderStarted_) {
    for (int i = 1; i <= reorderDepth_; ++i) reorder_[i] = pts + (i - reorderDepth_ - 1) * period_;
    reorderStarted_ = true;
  }
  // The earliest time still held is decoded now; this picture's time takes its place.
  reorder_[0] = pts;
  for (int i = 0; i < reorderDepth_ && reorder_[i] > reorder_[i + 1]; ++i) std::swap(reorder_[i], reorder_[i + 1]);
  int64_t dts = reorder_[0];
  if (lastDts_ != kNone && dts <= lastDts_) dts = lastDts_ + 1;
  if (dts > pts) return kNone;
  return lastDts_ = dts;
}

void MuxTimeLine::SetFrameRateCode(int code) {
  static constexpr int64_t kPeriods[] = {3600, 3754, 3750, 3600, 3003, 3000, 1800, 1502, 1500};
  period_ = code > 0 && code < 9 ? kPeriods[code] : 3600;
}

int MpegPictureType(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 6 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0x00) return (data[i + 5] >> 3) & 7;
  return 0;
}
