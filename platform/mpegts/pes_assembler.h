// PesAssembler: PES packets of one PID from its transport packets. A packet with the unit
// start flag begins a PES packet and ends the one before; a PES packet with a length ends when
// that many bytes are there, an unbounded one (length 0, video) at the next unit start or at
// Finish(), and so does a video one whose data runs past its length (a wrapped length). Reads the header: stream id, where the payload starts, PTS and DTS.
// Push(packet, stuffed) may end an unbounded PES sooner, at a packet padded by adaptation-field
// stuffing (a muxer pads a PES's last packet, the next PES beginning a packet of its own); payload
// of it that still follows (padding mid-PES) comes after as continuations, in order.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <vector>

#include "platform/mpegts/ts_packet.h"

struct TsPesPacket {
  const BYTE* data = nullptr;  // the whole PES packet from its start code; valid until the next Push
  size_t size = 0;             // bounded by PES_packet_length when it has one (and video's is true)
  BYTE streamId = 0;
  size_t payloadOffset = 0;  // where the elementary stream bytes start (== size: none)
  bool hasPts = false;
  bool hasDts = false;
  LONGLONG pts = 0;  // 33 bits, 90 kHz
  LONGLONG dts = 0;
  bool discontinuity = false;  // data was lost on the PID before this packet
  // More elementary stream bytes of the PES before it (ended at a stuffed packet): no header,
  // no times; the consumer appends them to that one.
  bool continuation = false;
  explicit operator bool() const { return data != nullptr; }
  const BYTE* payload() const { return data + payloadOffset; }
  size_t payloadSize() const { return size - payloadOffset; }
};

// 33-bit time stamp of a PES header field (5 bytes) in 90 kHz units.
inline LONGLONG ReadPesTimestamp(const BYTE* p) {
  return (static_cast<LONGLONG>(p[0] & 0x0E) << 29) | (static_cast<LONGLONG>(p[1]) << 22) |
         (static_cast<LONGLONG>(p[2] & 0xFE) << 14) | (static_cast<LONGLONG>(p[3]) << 7) | (p[4] >> 1);
}

// Streams whose PES header has no optional part (flags, time stamps).
inline bool PesHasNoOptionalHeader(BYTE streamId) {
  return streamId == 0xBC || streamId == 0xBE || streamId == 0xBF || streamId == 0xF0 || streamId == 0xF1 ||
         streamId == 0xF2 || streamId == 0xF8 || streamId == 0xFF;
}

// Whether a packet's adaptation field holds stuffing past its flagged fields (a single-byte field
// of length 0 is stuffing too): how a muxer pads the last packet of a PES.
inline bool TsPacketStuffed(const BYTE* p) {
  if (!(p[3] & 0x20)) return false;
  const size_t length = p[4];
  if (length == 0) return true;
  if (length > 183) return false;
  const BYTE flags = p[5];
  size_t used = 1;  // bytes of the field after its length byte
  if (flags & 0x10) used += 6;  // PCR
  if (flags & 0x08) used += 6;  // OPCR
  if (flags & 0x04) used += 1;  // splice countdown
  for (BYTE flag : {BYTE{0x02}, BYTE{0x01}}) {  // private data, extension: each with its length
    if (!(flags & flag)) continue;
    if (used >= length) return false;
    used += 1 + p[5 + used];
  }
  return used < length;
}

class PesAssembler {
 public:
  // A PES packet held longer than this without its end is damage and is dropped.
  static constexpr size_t kMaxPesSize = 4 * 1024 * 1024;

  // One packet of the PID (continuity checked as for sections; a scrambled one drops its unit).
  void Push(const TsPacketView& packet);
  // The same, for a consumer that takes continuations: `stuffed` (TsPacketStuffed of the packet)
  // ends an unbounded PES with this packet.
  void Push(const TsPacketView& packet, bool stuffed);
  // At the end of the stream: the PES packet in progress is complete.
  void Finish();
  // The next PES packet completed, in order; empty when there is none. Packets without a start
  // code or with a header longer than the packet are dropped (and mark a discontinuity).
  TsPesPacket Next();
  void Reset();
  bool Collecting() const { return started_ || (continuing_ && !buffer_.empty()); }

  ULONG Discontinuities() const { return discontinuities_; }
  ULONG Malformed() const { return malformed_; }

 private:
  void Complete();
  void Dropped();

  std::vector<BYTE> buffer_;     // the PES packet in progress
  std::vector<BYTE> ready_[2];   // completed ones (a unit start can end one and complete the next)
  size_t readyCount_ = 0;
  size_t taken_ = 0;
  bool started_ = false;
  bool lengthLies_ = false;  // a video PES with data past its declared length
  bool discontinuity_ = true;
  bool readyDiscontinuity_[2] = {false, false};
  bool continuing_ = false;  // a PES ended at a stuffed packet: buffer_ gathers what follows of it
  BYTE continuedStreamId_ = 0;
  bool readyContinuation_[2] = {false, false};
  BYTE readyStreamId_[2] = {0, 0};
  int lastCounter_ = -1;
  ULONG discontinuities_ = 0;
  ULONG malformed_ = 0;
};

CORVEXA_EXPORT_END
