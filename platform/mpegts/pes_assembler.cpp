#include "platform/mpegts/pes_assembler.h"

#include <algorithm>

namespace {
size_t DeclaredEnd(const std::vector<BYTE>& b) {
  size_t declared = (static_cast<size_t>(b[4]) << 8) | b[5];
  return declared ? 6 + declared : 0;
}

// The PES header is all there (its fields are read from the first part alone).
bool HeaderComplete(const std::vector<BYTE>& b) {
  if (b.size() < 6) return false;
  if (PesHasNoOptionalHeader(b[3])) return true;
  return b.size() >= 9 && b.size() >= 9 + static_cast<size_t>(b[8]);
}
}  // namespace

void PesAssembler::Reset() {
  // Completed packets keep their bytes: one may be on its way downstream right now.
  buffer_.clear();
  readyCount_ = taken_ = 0;
  started_ = false;
  continuing_ = false;
  discontinuity_ = true;
  lastCounter_ = -1;
}

void PesAssembler::Push(const TsPacketView& v) { Push(v, false); }

void PesAssembler::Push(const TsPacketView& v, bool stuffed) {
  readyCount_ = taken_ = 0;
  if (v.transportError || !v.hasPayload) return;
  if (v.scrambling != 0) {
    // A scrambled payload is no elementary stream (the descrambler has not got the programme
    // yet, or cannot have it): the unit it falls in is dropped, and the next whole one is marked.
    if (started_ || continuing_) {
      started_ = continuing_ = false;
      buffer_.clear();
      discontinuity_ = true;
    }
    lastCounter_ = v.continuityCounter;
    return;
  }
  if (lastCounter_ >= 0 && !v.discontinuityIndicator) {
    if (v.continuityCounter == lastCounter_) return;  // a repeated packet
    if (v.continuityCounter != ((lastCounter_ + 1) & 0x0F)) {
      ++discontinuities_;
      started_ = continuing_ = false;  // a packet went missing: drop the unit in progress
      buffer_.clear();
      discontinuity_ = true;
    }
  }
  lastCounter_ = v.continuityCounter;
  if (v.payloadUnitStart) {
    if (started_ || (continuing_ && !buffer_.empty())) Complete();
    continuing_ = false;
    buffer_.assign(v.payload, v.payload + v.payloadSize);
    started_ = true;
    lengthLies_ = false;
  } else if (started_ || continuing_) {
    if (buffer_.size() + v.payloadSize > kMaxPesSize) {
      ++malformed_;
      buffer_.clear();
      started_ = continuing_ = false;
      discontinuity_ = true;
      return;
    }
    buffer_.insert(buffer_.end(), v.payload, v.payload + v.payloadSize);
  }
  if (started_ && buffer_.size() >= 6) {
    size_t end = DeclaredEnd(buffer_);
    // A muxer may wrap the length of a large video frame: a video PES whose length ends inside a
    // packet's payload (an honest one ends with the packet) goes on to the next unit start.
    const bool video = (buffer_[3] & 0xF0) == 0xE0;
    if (end && video && buffer_.size() > end) lengthLies_ = true;
    if (end && !lengthLies_ && buffer_.size() >= end) Complete();
  }
  // Only an unbounded PES with its whole header ends at stuffing; should more of it follow, that
  // goes on as a continuation (ended in turn by stuffing, a unit start or Finish).
  const bool unbounded = started_ && HeaderComplete(buffer_) && !DeclaredEnd(buffer_);
  if (stuffed && (unbounded || (continuing_ && !buffer_.empty()))) {
    const BYTE id = started_ ? buffer_[3] : continuedStreamId_;
    Complete();
    continuing_ = true;
    continuedStreamId_ = id;
  }
}

void PesAssembler::Finish() {
  readyCount_ = taken_ = 0;
  if (started_ || (continuing_ && !buffer_.empty())) Complete();
  continuing_ = false;
}

void PesAssembler::Dropped() {
  ++malformed_;
  // Whoever gets the next packet learns that one went missing.
  if (taken_ < readyCount_)
    readyDiscontinuity_[taken_] = true;
  else
    discontinuity_ = true;
}

void PesAssembler::Complete() {
  readyContinuation_[readyCount_] = !started_ && continuing_;
  readyStreamId_[readyCount_] = continuedStreamId_;
  started_ = continuing_ = false;
  std::vector<BYTE>& slot = ready_[readyCount_];
  slot.swap(buffer_);  // the slot's old storage takes the next packet
  buffer_.clear();
  readyDiscontinuity_[readyCount_] = discontinuity_;
  discontinuity_ = false;
  ++readyCount_;
}

TsPesPacket PesAssembler::Next() {
  while (taken_ < readyCount_) {
    size_t index = taken_++;
    const std::vector<BYTE>& b = ready_[index];
    bool discontinuity = readyDiscontinuity_[index];
    if (readyContinuation_[index]) {
      TsPesPacket p;
      p.data = b.data();
      p.size = b.size();
      p.streamId = readyStreamId_[index];
      p.continuation = true;
      p.discontinuity = discontinuity;
      return p;
    }
    if (b.size() < 6 || b[0] != 0 || b[1] != 0 || b[2] != 1) {
      Dropped();
      continue;
    }
    TsPesPacket p;
    p.data = b.data();
    size_t end = DeclaredEnd(b);
    const bool video = (b[3] & 0xF0) == 0xE0;
    p.size = end && !(video && b.size() > end) ? std::min(b.size(), end) : b.size();
    p.streamId = b[3];
    p.payloadOffset = 6;
    if (!PesHasNoOptionalHeader(p.streamId)) {
      if (p.size < 9 || 9 + static_cast<size_t>(b[8]) > p.size) {
        Dropped();
        continue;
      }
      size_t headerLength = b[8];
      p.payloadOffset = 9 + headerLength;
      BYTE flags = b[7] >> 6;
      if ((flags & 0x2) && headerLength >= 5) {
        p.hasPts = true;
        p.pts = ReadPesTimestamp(&b[9]);
      }
      if (flags == 0x3 && headerLength >= 10) {
        p.hasDts = true;
        p.dts = ReadPesTimestamp(&b[14]);
      }
    }
    p.discontinuity = discontinuity;
    return p;
  }
  return {};
}
