// libFuzzer target: the push-file source's resync. As the source does with a file, the grid is
// found in the first 64 KB, then the bytes from its first packet are cut into 188-byte packets
// in blocks. The first input byte picks the block sizes; the packets must be the same whatever
// the blocks, each starting with a sync byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/mpegts/packet_sync.h"

namespace {

// The file source's probe: the start of a file that must show its grid.
constexpr size_t kProbe = 64 * 1024;

std::vector<BYTE> Cut(const TsPacketGrid& grid, const BYTE* data, size_t size, BYTE pieces) {
  static constexpr size_t kBase[] = {188 * 512, 1, 187, 188, 189, 204, 4096, 65536};
  const size_t base = kBase[pieces & 7];
  const size_t spread = pieces >> 3;
  std::vector<BYTE> out;
  auto keep = [&out](const BYTE* packet) {
    if (packet[0] != kTsSyncByte) std::abort();
    out.insert(out.end(), packet, packet + kTsPacketSize);
  };
  TsPacketReader reader(grid.packetSize, true);
  size_t at = grid.firstSync, step = 0;
  while (at < size) {
    size_t piece = base + (spread ? step++ % (spread + 1) : 0);
    if (piece > size - at) piece = size - at;
    reader.Push(data + at, piece, keep);
    at += piece;
  }
  reader.Finish(keep);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const BYTE pieces = data[0];
  ++data;
  --size;
  const size_t probe = size < kProbe ? size : kProbe;
  const std::optional<TsPacketGrid> grid = FindPacketGrid(data, probe, probe < kProbe);
  if (!grid) return 0;
  if (grid->firstSync >= probe || data[grid->firstSync] != kTsSyncByte) std::abort();
  if (grid->packetSize != 188 && grid->packetSize != 192 && grid->packetSize != 204) std::abort();
  if (Cut(*grid, data, size, pieces) != Cut(*grid, data, size, 0)) std::abort();
  return 0;
}
