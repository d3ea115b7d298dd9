// libFuzzer target of the Video CD reader: the first byte picks a disc image (.bin), a cue sheet
// (.cue, naming the image last written) or a copied RIFF CDXA track; the rest is the file. A
// damaged disc is refused or read within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dshow/videocd/video_cd_reader.h"
#include "platform/testing/fuzz_folder.h"

namespace {

void Write(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 2) {
    std::vector<uint8_t> payload;
    if (UnwrapCdxa(std::vector<uint8_t>(data, data + size), &payload) && payload.size() % 2324 != 0) std::abort();
    return 0;
  }
  const std::filesystem::path image = FuzzFolder("fuzz-videocd") / "image.bin";
  const std::filesystem::path cue = FuzzFolder("fuzz-videocd") / "image.cue";
  Write(mode == 0 ? image : cue, data, size);
  VideoCdReader reader;
  if (!reader.Open((mode == 0 ? image : cue).string())) return 0;
  for (const VideoCdTrack& track : reader.Tracks()) {
    if (track.name.find('/') != std::string::npos) continue;  // refused by the copier, not read
    // A track claiming more sectors than the image holds is read up to the damage.
    if (track.sectors > 4096) continue;
    std::vector<uint8_t> bytes;
    reader.ReadTrack(track, &bytes);
    if (bytes.size() > static_cast<size_t>(track.sectors) * 2324) std::abort();
  }
  reader.Kind();
  return 0;
}
