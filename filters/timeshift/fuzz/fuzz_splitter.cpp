// libFuzzer target: the time-shift packet splitter, driven as the time shifter's writer drives it
// (a carried packet completed first, then append, split and every packet taken; the last packet
// taken at a discontinuity). The first byte picks the sample sizes, the second the upstream
// buffer size and where discontinuities fall. Every packet must start with a sync byte and be
// whole, and a sample no larger than the upstream buffer must always fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filters/timeshift/TSPacketSplitter.h"

namespace {

unsigned Touch(const BYTE* packet, int size) {
  if (packet[0] != TSPacketSplitter::kSync) std::abort();
  unsigned sum = 0;
  for (int i = 0; i < size; ++i) sum += packet[i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static constexpr LONG kSamples[] = {188, 204, 1, 187, 376, 1000, 4096, 188 * 64};
  const LONG sample = kSamples[data[0] & 7] + (data[0] >> 3);
  static constexpr LONG kBuffers[] = {0, 188, 4096, 188 * 64};
  const LONG buffer = sample > kBuffers[data[1] & 3] ? sample : kBuffers[data[1] & 3];
  const unsigned breakEvery = data[1] >> 2;  // 0: never
  data += 2;
  size -= 2;

  TSPacketSplitter splitter;
  if (!splitter.Allocate(buffer)) std::abort();
  size_t at = 0;
  unsigned samples = 0;
  while (at < size) {
    LONG length = size - at < static_cast<size_t>(sample) ? static_cast<LONG>(size - at) : sample;
    const BYTE* piece = data + at;
    at += static_cast<size_t>(length);
    if (breakEvery && ++samples % breakEvery == 0) {
      if (const BYTE* last = splitter.TakeLastPacket()) Touch(last, splitter.PacketSize());
      splitter.Reset();
    }
    LONG used = 0;
    if (const BYTE* carried = splitter.CompleteCarried(piece, length, &used)) {
      if (used < 0 || used >= length) std::abort();
      Touch(carried, splitter.PacketSize());
      piece += used;
      length -= used;
    }
    if (!splitter.Append(piece, length)) std::abort();  // the buffer holds what upstream sends
    if (!splitter.Split()) continue;
    while (const BYTE* packet = splitter.NextPacket()) Touch(packet, splitter.PacketSize());
  }
  if (const BYTE* last = splitter.TakeLastPacket()) Touch(last, splitter.PacketSize());
  return 0;
}
