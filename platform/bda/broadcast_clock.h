// BroadcastClock: moves the broadcast clock of a looped multiplex to the present. A recording
// made yesterday would otherwise say it is yesterday (TDT/TOT, ATSC STT) and list yesterday's
// events (DVB and ATSC EIT), so a guide built from it is empty. When the stream's clock is more
// than an hour off the present, each pass of the loop has its times moved by the same amount:
// the clock reads now at the start of the pass and the events keep their place around it. A
// clock within the hour is taken as live and left as it is.
//
// Sections can span packets, so the packets of the clock and guide PIDs are held until the
// section they carry ends, then go out rewritten (CRC made anew) in their own order. A section
// whose CRC was wrong to begin with goes out as it came.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "platform/win32/types.h"

class BroadcastClock {
 public:
  using Packet = std::array<BYTE, 188>;
  static constexpr int64_t kLiveWindowSeconds = 3600;

  // Takes the first clock time and the ATSC guide PIDs from the head of the stream.
  void Learn(const BYTE* packets, size_t count);
  // A new pass of the file begins at `nowUnix`: held packets go out as they are, and the offset
  // for this pass is set (0 when the stream's clock is within the live window).
  void StartPass(int64_t nowUnix, std::deque<Packet>& out);
  // One packet of the stream; what may go out now is appended to `out`, in order.
  void Push(const BYTE* packet, std::deque<Packet>& out);
  // Whatever is held goes out unchanged (end of the stream).
  void Flush(std::deque<Packet>& out);

  bool Known() const { return firstUnix_ != kUnknown; }
  int64_t FirstUnix() const { return firstUnix_; }
  int64_t Offset() const { return offset_; }

  // Time fields, exposed for tests: DVB's MJD + BCD time and the Unix time.
  static int64_t DvbTimeToUnix(const BYTE* t);  // INT64_MIN for an undefined or bad time
  static void UnixToDvbTime(int64_t unix, BYTE* t);

 private:
  static constexpr int64_t kUnknown = INT64_MIN;
  struct Run {  // packets held for one PID while a section is open
    std::deque<Packet> packets;
    std::vector<BYTE*> section;  // where each byte of the open section lies in `packets`
    size_t expected = 0;         // the open section's full length, 0 until its header is in
    bool open = false;
  };

  bool Watched(int pid) const;
  void NoteClock(const std::vector<BYTE>& section);
  void NoteGuidePids(const std::vector<BYTE>& section);
  void CloseSection(Run& run);
  bool Shift(std::vector<BYTE>& section) const;
  void Release(Run& run, std::deque<Packet>& out);

  int64_t firstUnix_ = kUnknown;
  int64_t offset_ = 0;
  std::set<int> atscGuidePids_;
  std::map<int, Run> runs_;
};

CORVEXA_EXPORT_END
