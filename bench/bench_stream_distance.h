// The stream's own channel-change distance, what the channel-change benchmarks divide by: from a
// point of a transport stream until a receiver that knows nothing yet has seen the PAT, then the
// programme's PMT, then the whole of the next random-access picture of its video (a picture exists
// once its last packet has arrived: no receiver can show it sooner).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct StreamPacket {
  uint16_t pid;
  bool start;
  bool randomAccess;
  bool payload;     // carries data (a PCR-only packet does not)
  uint8_t tableId;  // of a section starting in this packet, 0xFF otherwise
};

inline std::vector<StreamPacket> ReadStreamPackets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<StreamPacket> packets;
  uint8_t p[188];
  while (in.read(reinterpret_cast<char*>(p), 188)) {
    if (p[0] != 0x47) break;
    StreamPacket k{static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]), (p[1] & 0x40) != 0, false, false, 0xFF};
    size_t payload = 4;
    if (p[3] & 0x20) {
      k.randomAccess = p[4] > 0 && (p[5] & 0x40);
      payload = 5 + p[4];
    }
    k.payload = (p[3] & 0x10) && payload < 188;
    if (k.start && (p[3] & 0x10) && payload + 1 < 188) {
      size_t pointer = payload + 1 + p[payload];
      if (pointer < 188) k.tableId = p[pointer];
    }
    packets.push_back(k);
  }
  return packets;
}

// How far the distance runs: to the I-frame's last packet, or only to its first (the measure the
// benchmarks used before, printed beside for comparison).
enum class KeyFrame { Whole, FirstPacket };

// Seconds at `muxRate` bit/s from packet `from` until PAT, the PMT on `pmtPid` and then a
// random-access point on `videoPid` have come, the stream running on round to its start; -1 when
// they never do. With KeyFrame::Whole, until that I-frame's last packet that carries data (before its
// PID's next unit start: a PCR-only packet after it adds nothing to the picture).
inline double ServiceDistanceFrom(const std::vector<StreamPacket>& packets, size_t from, uint16_t pmtPid,
                                  uint16_t videoPid, double muxRate, KeyFrame until = KeyFrame::Whole) {
  const bool whole = until == KeyFrame::Whole;
  bool pat = false, pmt = false;
  size_t keyAt = 0;
  bool key = false;
  for (size_t n = 0; n < 2 * packets.size(); ++n) {
    const StreamPacket& k = packets[(from + n) % packets.size()];
    if (key) {
      if (k.pid != videoPid) continue;
      if (k.start) return static_cast<double>(keyAt + 1) * 188 * 8 / muxRate;
      if (k.payload) keyAt = n;
      continue;
    }
    pat |= k.pid == 0 && k.tableId == 0x00;
    pmt |= pat && k.pid == pmtPid && k.tableId == 0x02;
    if (pmt && k.pid == videoPid && k.randomAccess) {
      if (!whole) return static_cast<double>(n + 1) * 188 * 8 / muxRate;
      key = true;
      keyAt = n;
    }
  }
  return -1;
}

// The mean of that distance from every 50th packet: what a change that meets the stream anywhere
// can expect.
inline double MeanServiceDistance(const std::vector<StreamPacket>& packets, uint16_t pmtPid, uint16_t videoPid,
                                  double muxRate, KeyFrame until = KeyFrame::Whole) {
  double total = 0;
  int samples = 0;
  for (size_t from = 0; from < packets.size(); from += 50) {
    const double d = ServiceDistanceFrom(packets, from, pmtPid, videoPid, muxRate, until);
    if (d < 0) continue;
    total += d;
    ++samples;
  }
  return samples ? total / samples : 0;
}
