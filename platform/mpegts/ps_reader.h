// ProgramStreamReader: cuts an MPEG program stream (MPEG-2 or MPEG-1 system layer) that arrives
// in pieces into its PES packets. Pack headers, system headers, padding and the end code are
// stepped over; bytes that are no start code are skipped (and counted) up to the next one.
// Reads the PES header of each packet: where the payload starts, the PTS.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <vector>

#include "platform/mpegts/pes_assembler.h"

struct PsPesPacket {
  const BYTE* data = nullptr;  // from the start code; valid during the call only
  size_t size = 0;
  BYTE streamId = 0;
  size_t payloadOffset = 0;
  bool hasPts = false;
  LONGLONG pts = 0;  // 33 bits, 90 kHz
  bool discontinuity = false;  // bytes were skipped or dropped since the last packet
  const BYTE* payload() const { return data + payloadOffset; }
  size_t payloadSize() const { return size - payloadOffset; }
};

// One unit at the start of a run of bytes.
struct PsUnit {
  enum Kind { kNeedMore, kSkip, kPes, kOther } kind;
  size_t length;  // kNeedMore: total bytes needed when known (else 0); others: bytes to step over
};

// What starts the bytes: a unit, the junk before the next start code, or too little to tell.
PsUnit ReadPsUnit(const BYTE* data, size_t size);
// The header of a whole PES packet (`size` bytes from its start code); false when damaged.
bool ReadPsPesHeader(const BYTE* data, size_t size, PsPesPacket* pes);

class ProgramStreamReader {
 public:
  template <class OnPes>
  void Push(const BYTE* data, size_t size, OnPes&& onPes) {
    // Bytes held from the last piece come first, topped up with just what their unit needs.
    while (!held_.empty()) {
      PsUnit unit = ReadPsUnit(held_.data(), held_.size());
      if (unit.kind == PsUnit::kNeedMore) {
        if (size == 0) return;
        size_t want = unit.length > held_.size() ? unit.length - held_.size() : 16;
        size_t take = want < size ? want : size;
        held_.insert(held_.end(), data, data + take);
        data += take;
        size -= take;
        continue;
      }
      Step(held_.data(), unit, onPes);
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(unit.length));
    }
    while (size > 0) {
      PsUnit unit = ReadPsUnit(data, size);
      if (unit.kind == PsUnit::kNeedMore) break;
      Step(data, unit, onPes);
      data += unit.length;
      size -= unit.length;
    }
    held_.assign(data, data + size);
  }

  // Drops held bytes; the next packet is marked as following a discontinuity.
  void Reset() {
    skipped_ += held_.size();
    held_.clear();
    discontinuity_ = true;
  }
  ULONGLONG SkippedBytes() const { return skipped_; }
  void ClearSkippedBytes() { skipped_ = 0; }

 private:
  template <class OnPes>
  void Step(const BYTE* data, const PsUnit& unit, OnPes& onPes) {
    if (unit.kind == PsUnit::kSkip) {
      skipped_ += unit.length;
      discontinuity_ = true;
      return;
    }
    if (unit.kind != PsUnit::kPes) return;
    PsPesPacket pes;
    if (!ReadPsPesHeader(data, unit.length, &pes)) {
      skipped_ += unit.length;
      discontinuity_ = true;
      return;
    }
    pes.discontinuity = discontinuity_;
    discontinuity_ = false;
    onPes(pes);
  }

  std::vector<BYTE> held_;
  ULONGLONG skipped_ = 0;
  bool discontinuity_ = true;
};

CORVEXA_EXPORT_END
