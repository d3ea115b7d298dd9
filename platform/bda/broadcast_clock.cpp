/*
 * Finds the time fields in the clock and guide sections of a transport stream and moves them by
 * one offset per pass. Learn reads the first clock time and the guide PIDs, StartPass turns that
 * time into offset_, and Push then takes the packets one by one. While offset_ is not 0, a watched
 * PID gathers its packets in a Run, whose section vector points at bytes inside them. CloseSection
 * copies a complete section out, lets Shift edit the copy and writes it back through the pointers;
 * Release sends the packets on.
 */
#include "platform/bda/broadcast_clock.h"

#include <algorithm>
#include <cstring>

#include "platform/mpegts/crc32.h"

namespace {

constexpr int kEitPid = 0x12, kTimePid = 0x14, kPsipBasePid = 0x1FFB;
constexpr int64_t kGpsEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr int64_t kMjdUnixEpoch = 40587;      // MJD of 1970-01-01
constexpr size_t kMaxSection = 4096;
constexpr size_t kMaxHeldPackets = 64;

int PidOf(const BYTE* p) { return ((p[1] & 0x1F) << 8) | p[2]; }

// Where the payload of a packet starts, or 188 when it has none.
size_t PayloadStart(const BYTE* p) {
  if (!(p[3] & 0x10)) return 188;
  size_t start = 4;
  // The adaptation field is its length byte plus that many bytes: a length of 7 puts the payload
  // at 4 + 1 + 7 = 12, and 183 gives 188, no payload at all.
  if (p[3] & 0x20) start += 1 + p[4];
  return start < 188 ? start : 188;
}

int Bcd(BYTE b) { return ((b >> 4) > 9 || (b & 0x0F) > 9) ? -1 : (b >> 4) * 10 + (b & 0x0F); }
BYTE ToBcd(int v) { return static_cast<BYTE>(((v / 10) << 4) | (v % 10)); }

DWORD ReadU32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; }
void WriteU32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 24);
  p[1] = static_cast<BYTE>(v >> 16);
  p[2] = static_cast<BYTE>(v >> 8);
  p[3] = static_cast<BYTE>(v);
}

size_t SectionLength(const BYTE* s) { return ((size_t(s[1] & 0x0F) << 8) | s[2]) + 3; }

// The DVB time field at `t` moved by `offset` seconds; an undefined time stays as it is.
void ShiftDvbTime(BYTE* t, int64_t offset) {
  const int64_t unix = BroadcastClock::DvbTimeToUnix(t);
  if (unix != INT64_MIN) BroadcastClock::UnixToDvbTime(unix + offset, t);
}

}  // namespace

// Day 40588 at 01:00:00 gives 86400 + 3600 = 90000. Day 0xFFFF, a digit above 9 or an hour past 23
// gives INT64_MIN, which is also kUnknown, so NoteClock can store the result of a bad clock and
// still wait for a good one.
int64_t BroadcastClock::DvbTimeToUnix(const BYTE* t) {
  const int64_t mjd = (int64_t(t[0]) << 8) | t[1];
  const int h = Bcd(t[2]), m = Bcd(t[3]), s = Bcd(t[4]);
  if (mjd == 0xFFFF || h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59) return INT64_MIN;
  return (mjd - kMjdUnixEpoch) * 86400 + h * 3600 + m * 60 + s;
}

void BroadcastClock::UnixToDvbTime(int64_t unix, BYTE* t) {
  int64_t days = unix / 86400, second = unix % 86400;
  // Division rounds toward zero, so a time before 1970 needs a day borrowed: -1 becomes day -1,
  // second 86399, written as day 40586 at 23:59:59.
  if (second < 0) {
    second += 86400;
    --days;
  }
  const int64_t mjd = days + kMjdUnixEpoch;
  t[0] = static_cast<BYTE>(mjd >> 8);
  t[1] = static_cast<BYTE>(mjd);
  t[2] = ToBcd(static_cast<int>(second / 3600));
  t[3] = ToBcd(static_cast<int>(second / 60 % 60));
  t[4] = ToBcd(static_cast<int>(second % 60));
}

bool BroadcastClock::Watched(int pid) const {
  return pid == kEitPid || pid == kTimePid || pid == kPsipBasePid || atscGuidePids_.count(pid) > 0;
}

void BroadcastClock::NoteClock(const std::vector<BYTE>& s) {
  if (Known()) return;
  if ((s[0] == 0x70 || s[0] == 0x73) && s.size() >= 8) {
    if (s[0] == 0x73 && Crc32Mpeg2(s.data(), s.size()) != 0) return;
    firstUnix_ = DvbTimeToUnix(&s[3]);
  } else if (s[0] == 0xCD && s.size() >= 18 && Crc32Mpeg2(s.data(), s.size()) == 0) {
    // The section counts GPS seconds, which run ahead of UTC by the leap seconds in s[13]:
    // 1000000000 with 15 gives 1315964785.
    firstUnix_ = int64_t(ReadU32(&s[9])) + kGpsEpochUnix - s[13];
  }
}

void BroadcastClock::NoteGuidePids(const std::vector<BYTE>& s) {
  if (s[0] != 0xC7 || s.size() < 15 || Crc32Mpeg2(s.data(), s.size()) != 0) return;
  const size_t end = s.size() - 4;
  size_t tables = (size_t(s[9]) << 8) | s[10], i = 11;
  for (; tables > 0 && i + 11 <= end; --tables) {
    const int type = (s[i] << 8) | s[i + 1];
    const int pid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
    if (type >= 0x0100 && type <= 0x017F) atscGuidePids_.insert(pid);  // EIT-0 … EIT-127
    i += 11 + (((s[i + 9] & 0x0F) << 8) | s[i + 10]);
  }
}

void BroadcastClock::Learn(const BYTE* packets, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    const BYTE* p = packets + n * 188;
    const int pid = PidOf(p);
    if (p[0] != 0x47 || !(p[1] & 0x40) || (pid != kTimePid && pid != kPsipBasePid)) continue;
    // Clock sections and the guide table fit one packet; a longer one is passed over here.
    size_t at = PayloadStart(p);
    if (at >= 188) continue;
    at += 1 + p[at];
    if (at + 3 > 188) continue;
    const size_t length = SectionLength(p + at);
    if (at + length > 188) continue;
    const std::vector<BYTE> section(p + at, p + at + length);
    NoteClock(section);
    NoteGuidePids(section);
  }
}

void BroadcastClock::StartPass(int64_t nowUnix, std::deque<Packet>& out) {
  // A section cut off by the end of the file would otherwise be continued with bytes from its
  // start.
  Flush(out);
  offset_ = 0;
  // Measured from the same first clock on each pass: a first time of 100000 and a present of
  // 186400 give 86400, while a present of 103600 is just 3600 away and leaves 0. Known() also
  // keeps INT64_MIN out of the subtraction.
  if (Known() && (nowUnix - firstUnix_ > kLiveWindowSeconds || firstUnix_ - nowUnix > kLiveWindowSeconds))
    offset_ = nowUnix - firstUnix_;
}

void BroadcastClock::Flush(std::deque<Packet>& out) {
  for (auto& [pid, run] : runs_) {
    run.open = false;
    Release(run, out);
  }
}

void BroadcastClock::Release(Run& run, std::deque<Packet>& out) {
  for (Packet& p : run.packets) out.push_back(p);
  run.packets.clear();
  run.section.clear();
  run.expected = 0;
}

bool BroadcastClock::Shift(std::vector<BYTE>& s) const {
  const BYTE table = s[0];
  const bool crc = table != 0x70;
  // Run over a whole section with its stored CRC, the CRC comes to 0 when the bytes are intact.
  // The TDT (0x70) carries none and is changed without that check.
  if (crc && (s.size() < 8 || Crc32Mpeg2(s.data(), s.size()) != 0)) return false;
  const size_t end = crc ? s.size() - 4 : s.size();
  if (table == 0x70 || table == 0x73) {  // TDT, TOT (and the TOT's next change of local time)
    if (s.size() < 8) return false;
    ShiftDvbTime(&s[3], offset_);
    if (table == 0x73 && s.size() >= 14) {
      const size_t loopEnd = std::min(end, 10 + ((size_t(s[8] & 0x0F) << 8) | s[9]));
      for (size_t d = 10; d + 2 <= loopEnd; d += 2 + s[d + 1]) {
        if (s[d] != 0x58) continue;
        const size_t entriesEnd = std::min(loopEnd, d + 2 + s[d + 1]);
        // Entries are 13 bytes with the time of change at byte 6; the offsets around it are
        // differences and stay.
        for (size_t e = d + 2; e + 13 <= entriesEnd; e += 13) ShiftDvbTime(&s[e + 6], offset_);
      }
    }
  } else if (table >= 0x4E && table <= 0x6F) {  // DVB EIT: each event's start
    for (size_t e = 14; e + 12 <= end; e += 12 + (((s[e + 10] & 0x0F) << 8) | s[e + 11]))
      ShiftDvbTime(&s[e + 2], offset_);
  } else if (table == 0xCD) {  // ATSC STT: GPS seconds
    if (s.size() < 18) return false;
    WriteU32(&s[9], static_cast<DWORD>(int64_t(ReadU32(&s[9])) + offset_));
  } else if (table == 0xCB) {  // ATSC EIT: each event's start in GPS seconds
    if (s.size() < 14) return false;
    size_t e = 10;
    for (int events = s[9]; events > 0 && e + 10 <= end; --events) {
      WriteU32(&s[e + 2], static_cast<DWORD>(int64_t(ReadU32(&s[e + 2])) + offset_));
      // Steps over the title, then over the descriptors: a title of 20 bytes and no descriptors
      // make 10 + 20 + 2 = 32.
      e += 10 + s[e + 9];
      if (e + 2 > end) break;
      e += 2 + (((s[e] & 0x0F) << 8) | s[e + 1]);
    }
  } else {
    return false;
  }
  if (crc) WriteU32(&s[s.size() - 4], Crc32Mpeg2(s.data(), s.size() - 4));
  return true;
}

void BroadcastClock::CloseSection(Run& run) {
  std::vector<BYTE> section(run.section.size());
  for (size_t i = 0; i < section.size(); ++i) section[i] = *run.section[i];
  NoteClock(section);
  NoteGuidePids(section);
  if (Shift(section))
    for (size_t i = 0; i < section.size(); ++i) *run.section[i] = section[i];
  run.section.clear();
  run.expected = 0;
  run.open = false;
}

void BroadcastClock::Push(const BYTE* packet, std::deque<Packet>& out) {
  const int pid = PidOf(packet);
  auto pass = [&] {
    out.emplace_back();
    std::memcpy(out.back().data(), packet, 188);
  };
  if (offset_ == 0 || !Watched(pid)) return pass();
  Run& run = runs_[pid];
  const bool start = (packet[1] & 0x40) != 0;
  size_t at = PayloadStart(packet);
  if (packet[1] & 0x80) {  // a damaged packet ends whatever was open
    run.open = false;
    Release(run, out);
    return pass();
  }
  // With nothing held, a packet that starts no section cannot be completed into one and goes
  // straight out. Once something is held, even a packet without payload must queue behind it to
  // keep the PID's order.
  if (run.packets.empty() && (at >= 188 || !start)) return pass();
  // A deque keeps its elements in place when it grows at the end, so the pointers in run.section
  // stay good.
  run.packets.emplace_back();
  BYTE* p = run.packets.back().data();
  std::memcpy(p, packet, 188);

  // Bytes [from, to) of this packet go to the open section; returns how many it took. A length
  // no section has marks bytes that are no section: they go on as they are.
  bool garbled = false;
  auto feed = [&](size_t from, size_t to) {
    size_t i = from;
    for (; i < to && run.open; ++i) {
      run.section.push_back(p + i);
      if (run.section.size() == 3) {
        const BYTE head[3] = {*run.section[0], *run.section[1], *run.section[2]};
        run.expected = SectionLength(head);
        if (run.expected > kMaxSection) {
          run.open = false;
          garbled = true;
        }
      }
      if (run.expected && run.section.size() == run.expected) CloseSection(run);
    }
    return i - from;
  };

  if (at < 188 && start) {
    const size_t pointer = p[at++];
    const size_t tail = std::min<size_t>(pointer, 188 - at);
    feed(at, at + tail);
    if (run.open) run.open = false;  // the pointer says the section ended sooner than its length
    run.section.clear();
    run.expected = 0;
    at += tail;
    while (at < 188 && p[at] != 0xFF && !garbled) {
      run.open = true;
      at += feed(at, 188);
      if (run.open) break;  // goes on in the next packet
    }
  } else if (at < 188) {
    feed(at, 188);
  }
  // Sections that each begin where the last one ended would keep the run open without end, so past
  // 64 packets it goes out. Finished sections in it are already rewritten; the open one leaves as
  // it came.
  if (!run.open || run.packets.size() > kMaxHeldPackets) {
    run.open = false;
    Release(run, out);
  }
}
