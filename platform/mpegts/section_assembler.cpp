#include "platform/mpegts/section_assembler.h"

namespace {
size_t SectionTotal(const BYTE* s) { return 3 + ((static_cast<size_t>(s[1] & 0x0F) << 8) | s[2]); }
}  // namespace

void SectionAssembler::Reset() {
  buffer_.clear();
  taken_ = ready_ = 0;
  collecting_ = false;
  discontinuity_ = true;
  lastCounter_ = -1;
}

void SectionAssembler::DropInProgress() {
  buffer_.resize(ready_);
  collecting_ = false;
}

void SectionAssembler::Push(const TsPacketView& v) {
  // Sections handed out so far are done with: their bytes go.
  if (taken_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_));
    ready_ -= taken_;
    taken_ = 0;
  }
  if (v.transportError || v.scrambling != 0 || !v.hasPayload) return;
  if (lastCounter_ >= 0 && !v.discontinuityIndicator) {
    if (v.continuityCounter == lastCounter_) return;  // a repeated packet
    if (v.continuityCounter != ((lastCounter_ + 1) & 0x0F)) {
      ++discontinuities_;
      discontinuity_ = true;
      DropInProgress();
    }
  }
  lastCounter_ = v.continuityCounter;

  const BYTE* p = v.payload;
  size_t n = v.payloadSize;
  if (!v.payloadUnitStart) {
    if (collecting_) Append(p, n);
    return;
  }
  size_t pointer = p[0];
  if (1 + pointer > n) {  // a pointer past the packet: nothing here can be trusted
    ++malformed_;
    discontinuity_ = true;
    DropInProgress();
    return;
  }
  if (collecting_) {
    Append(p + 1, pointer);  // the end of the section in progress
    if (buffer_.size() > ready_) discontinuity_ = true;  // it did not end where the pointer says
    DropInProgress();
  }
  collecting_ = true;
  Append(p + 1 + pointer, n - 1 - pointer);
}

void SectionAssembler::Append(const BYTE* p, size_t n) {
  buffer_.insert(buffer_.end(), p, p + n);
  Scan();
}

void SectionAssembler::Scan() {
  while (collecting_ && buffer_.size() - ready_ >= 1) {
    const BYTE* s = buffer_.data() + ready_;
    if (s[0] == 0xFF) {  // stuffing: the rest of the packet is filler
      DropInProgress();
      return;
    }
    if (buffer_.size() - ready_ < 3) return;
    size_t total = SectionTotal(s);
    if (total > kMaxSectionSize) {
      ++malformed_;
      discontinuity_ = true;
      DropInProgress();
      return;
    }
    if (buffer_.size() - ready_ < total) return;
    ready_ += total;
  }
}

TsSection SectionAssembler::Next() {
  if (taken_ >= ready_) return {};
  TsSection s{buffer_.data() + taken_, SectionTotal(buffer_.data() + taken_), discontinuity_};
  discontinuity_ = false;
  taken_ += s.size;
  return s;
}
