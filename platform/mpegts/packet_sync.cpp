#include "platform/mpegts/packet_sync.h"

namespace {

// Sync bytes in a row from `start` at `step`, up to `run`; `*end` is where the run stopped.
size_t RunAt(const BYTE* data, size_t size, size_t start, size_t step, size_t run, size_t* end) {
  size_t count = 0;
  size_t at = start;
  while (count < run && at < size && data[at] == kTsSyncByte) {
    ++count;
    at += step;
  }
  *end = at;
  return count;
}

// A 192-byte unit's prefix (a time code) may hold 0x47 in the same place for a while: a run
// there has the packets' own run a few bytes further on, which wins.
size_t PastPrefix(const BYTE* data, size_t size, size_t start, size_t step, size_t count) {
  if (step != 192) return start;
  for (size_t shift = 4; shift > 0; --shift) {
    size_t end = 0;
    if (start + shift + kTsPacketSize <= size && RunAt(data, size, start + shift, step, count, &end) == count)
      return start + shift;
  }
  return start;
}

}  // namespace

std::optional<TsPacketGrid> FindPacketGrid(const BYTE* data, size_t size, bool wholeData, size_t run,
                                           std::span<const size_t> sizes) {
  if (!data || run == 0) return std::nullopt;
  for (size_t start = 0; start + kTsPacketSize <= size; ++start) {
    if (data[start] != kTsSyncByte) continue;
    std::optional<TsPacketGrid> best;
    size_t bestCount = 0;
    for (size_t step : sizes) {
      size_t at = 0;
      size_t count = RunAt(data, size, start, step, run, &at);
      if (count >= run) return TsPacketGrid{step, PastPrefix(data, size, start, step, count)};
      if (!wholeData) continue;
      // A short input: the run must reach past its last whole packet. Two packets or more may
      // follow junk shorter than a packet; a lone one must start the input (after the prefix of
      // a 192-byte unit), so a stray 0x47 in junk is no grid.
      bool reachesEnd = at + kTsPacketSize > size;
      size_t prefix = step == 192 ? 4 : 0;
      bool placed = count >= 2 ? start < step : (start == 0 || start == prefix);
      if (reachesEnd && placed && count > bestCount) {
        best = TsPacketGrid{step, count >= 2 ? PastPrefix(data, size, start, step, count) : start};
        bestCount = count;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}
