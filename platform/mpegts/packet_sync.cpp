#include "platform/mpegts/packet_sync.h"

std::optional<TsPacketGrid> FindPacketGrid(const BYTE* data, size_t size, bool wholeData, size_t run) {
  if (!data || run == 0) return std::nullopt;
  for (size_t start = 0; start + kTsPacketSize <= size; ++start) {
    if (data[start] != kTsSyncByte) continue;
    for (size_t step : kTsPacketSizes) {
      size_t count = 1;
      size_t at = start + step;
      while (count < run && at < size && data[at] == kTsSyncByte) {
        ++count;
        at += step;
      }
      if (count >= run) return TsPacketGrid{step, start};
      // A short input that starts on a packet (after the prefix of a 192-byte one) and has a
      // sync byte at every whole packet to its end.
      size_t prefix = step == 192 ? 4 : 0;
      if (wholeData && (start == 0 || start == prefix) && at + kTsPacketSize > size) return TsPacketGrid{step, start};
    }
  }
  return std::nullopt;
}
