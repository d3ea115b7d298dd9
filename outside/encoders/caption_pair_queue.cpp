/*
 * Gives each byte pair of a sample its own frame time and hands the due ones out as caption
 * triplets, picture by picture.
 */
#include "outside/encoders/caption_pair_queue.h"

namespace {
constexpr BYTE kField1Triplet = 0xFC;  // marker bits, cc_valid, cc_type 0 (NTSC field 1)
}  // namespace

void CaptionPairQueue::SetFrameTime(REFERENCE_TIME frame) { frame_ = frame > 0 ? frame : kNtscFrame; }

void CaptionPairQueue::Add(REFERENCE_TIME start, const BYTE* pairs, LONG size) {
  if (!pairs) return;
  // A trailing odd byte is dropped. With a 400000-unit frame, bytes 4 and 5 are due at start +
  // 800000.
  for (LONG i = 0; i + 1 < size; i += 2) {
    pairs_.push_back({start + frame_ * (i / 2), {pairs[i], pairs[i + 1]}});
    if (pairs_.size() > kBacklog) pairs_.pop_front();
  }
}

std::vector<BYTE> CaptionPairQueue::TakeBefore(REFERENCE_TIME stop) {
  std::vector<BYTE> triplets;
  // Pairs beyond the per-picture limit stay queued for the next call.
  while (!pairs_.empty() && pairs_.front().time < stop && triplets.size() < 3 * kPerPicture) {
    triplets.insert(triplets.end(), {kField1Triplet, pairs_.front().bytes[0], pairs_.front().bytes[1]});
    pairs_.pop_front();
  }
  return triplets;
}
