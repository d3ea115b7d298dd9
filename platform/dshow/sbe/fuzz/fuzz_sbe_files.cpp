// libFuzzer target: the first byte picks the stub decoder (even) or the backing-file scan (odd);
// the rest is the file. Either is refused whole or read within its bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/core/uuids.h"
#include "platform/dshow/sbe/sbe_ring.h"
#include "platform/dshow/sbe/sbe_stub.h"

namespace {

const SbeProfile& ScanProfile() {
  // Never destroyed: the exit handler below still needs its folder.
  static const SbeProfile& profile = *[] {
    auto* made = new SbeProfile;
    SbeProfile& p = *made;
    p.folder = (std::filesystem::temp_directory_path() / ("fuzz-sbe-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(p.folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScanProfile().folder, ignored);
    });
    p.baseName = "fuzz";
    p.ringSize = 1;
    CMediaType video;
    video.InitMediaType();
    video.SetType(&MEDIATYPE_Video);
    CMediaType stream;
    stream.InitMediaType();
    stream.SetType(&MEDIATYPE_Stream);
    p.streams = {video, stream};
    return made;
  }();
  return profile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<BYTE> bytes(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    SbeProfile profile;
    std::string error;
    if (DecodeSbeProfile(bytes, &profile, &error) && EncodeSbeProfile(profile) != bytes) __builtin_trap();
    return 0;
  }
  const SbeProfile& profile = ScanProfile();
  const std::string path = SbeRing::BackingFilePath(profile, 0);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  std::shared_ptr<SbeRing> ring;
  std::string error;
  if (SUCCEEDED(SbeRing::Open(profile, &ring, &error))) {
    SbeSample sample;
    for (uint64_t n = ring->Oldest(); n < ring->End(); ++n)
      if (ring->Read(n, &sample) != S_OK) __builtin_trap();
  }
  return 0;
}
