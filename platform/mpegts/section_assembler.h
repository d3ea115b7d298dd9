// SectionAssembler: PSI/SI sections of one PID from its transport packets. Checks the
// continuity counter (a repeated packet is dropped, a gap drops the section in progress),
// follows the pointer field, joins sections that span packets, splits several sections out of
// one packet, stops at stuffing (0xFF) and refuses sections over 4096 bytes. Push a packet, then
// take the sections it completed with Next().
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <vector>

#include "platform/mpegts/ts_packet.h"

// A complete section, table_id to its last byte (CRC included; not checked here).
struct TsSection {
  const BYTE* data = nullptr;  // valid until the next Push or Reset
  size_t size = 0;
  bool discontinuity = false;  // data was lost on the PID before this section
  explicit operator bool() const { return data != nullptr; }
};

class SectionAssembler {
 public:
  // Private sections may reach 4096 bytes; PSI tables stop at 1024. Longer is damage.
  static constexpr size_t kMaxSectionSize = 4096;

  // One packet of the PID. Packets with a transport error, scrambled or without payload
  // carry no section bytes and are ignored.
  void Push(const TsPacketView& packet);
  // The next section the pushed packets completed, in order; empty when there is none.
  TsSection Next();
  // Forgets the section in progress and the continuity counter; the next section is marked as
  // following a discontinuity.
  void Reset();

  // Counts since construction.
  ULONG Discontinuities() const { return discontinuities_; }  // continuity counter gaps
  ULONG Malformed() const { return malformed_; }  // pointer past the packet, section too long

 private:
  void Append(const BYTE* p, size_t n);
  // Moves complete sections of the bytes in progress to the ready part.
  void Scan();
  void DropInProgress();

  // [taken_, ready_) complete sections not handed out yet; [ready_, end) the one in progress.
  std::vector<BYTE> buffer_;
  size_t taken_ = 0;
  size_t ready_ = 0;
  bool collecting_ = false;
  bool discontinuity_ = true;
  int lastCounter_ = -1;
  ULONG discontinuities_ = 0;
  ULONG malformed_ = 0;
};

CORVEXA_EXPORT_END
