// libFuzzer target: the program-stream reader. The input goes in twice, whole and in pieces of
// its first byte's size; every PES packet handed out must hold a start code, its stream id and a
// payload within its bytes, and both runs must see the same packets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/mpegts/ps_reader.h"

namespace {

std::vector<std::vector<BYTE>> Run(const BYTE* data, size_t size, size_t piece) {
  ProgramStreamReader reader;
  std::vector<std::vector<BYTE>> seen;
  for (size_t at = 0; at < size; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    reader.Push(data + at, n, [&](const PsPesPacket& pes) {
      if (pes.size < 6 || pes.data[0] != 0 || pes.data[1] != 0 || pes.data[2] != 1 || pes.data[3] != pes.streamId)
        std::abort();
      if (pes.payloadOffset > pes.size) std::abort();
      if (pes.size != 6 + ((static_cast<size_t>(pes.data[4]) << 8) | pes.data[5])) std::abort();
      if (pes.hasPts && (pes.pts < 0 || pes.pts >= (1LL << 33))) std::abort();
      seen.emplace_back(pes.payload(), pes.payload() + pes.payloadSize());
    });
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = static_cast<size_t>(data[0]) + 1;
  if (Run(data + 1, size - 1, size) != Run(data + 1, size - 1, piece)) std::abort();
  return 0;
}
