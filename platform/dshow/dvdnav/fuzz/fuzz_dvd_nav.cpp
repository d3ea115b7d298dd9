// libFuzzer target of the DVD navigator: damaged copies of the authored sample disc (made by
// tools/make_sample_discs). Each 4-byte record of the input sets one byte of an IFO and its
// backup: the first byte picks the file (even: the title set's, odd: the manager's), the next two
// the offset (big-endian, wrapped to the file's size), the last the value. Whatever libdvdnav does
// with the damage happens in the reader's process: here the open fails in words or the disc
// plays, and no descriptor or child is left behind.
#include <dirent.h>
#include <sys/wait.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/dvd_nav_session.h"
#include "platform/testing/fuzz_folder.h"

namespace fs = std::filesystem;

namespace {

struct Disc {
  fs::path folder;  // empty when the build made no sample disc
  std::vector<uint8_t> files[2];  // pristine VTS_01_0.IFO and VIDEO_TS.IFO
};

constexpr const char* kNames[2][2] = {{"VTS_01_0.IFO", "VTS_01_0.BUP"}, {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}};

const Disc& Sample() {
  static const Disc disc = [] {
    Disc made;
    const fs::path source = fs::path(CORVEXA_SAMPLE_DISCS) / "dvd_folder" / "VIDEO_TS";
    std::error_code error;
    if (!fs::is_directory(source, error)) return made;
    const fs::path target = FuzzFolder("fuzz-dvdnav") / "disc" / "VIDEO_TS";
    fs::create_directories(target, error);
    for (const char* vob : {"VTS_01_0.VOB", "VTS_01_1.VOB"}) fs::create_symlink(source / vob, target / vob, error);
    for (int i = 0; i < 2; ++i) {
      std::ifstream in(source / kNames[i][0], std::ios::binary);
      made.files[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (made.files[i].empty()) return made;
    }
    made.folder = target.parent_path();
    return made;
  }();
  return disc;
}

size_t OpenDescriptors() {
  size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Disc& disc = Sample();
  if (disc.folder.empty() || size > 4 * 64) return 0;
  std::vector<uint8_t> files[2] = {disc.files[0], disc.files[1]};
  for (size_t at = 0; at + 4 <= size; at += 4) {
    std::vector<uint8_t>& file = files[data[at] & 1];
    file[((size_t{data[at + 1]} << 8) | data[at + 2]) % file.size()] = data[at + 3];
  }
  for (int i = 0; i < 2; ++i) {
    for (const char* name : kNames[i]) {
      std::ofstream out(disc.folder / "VIDEO_TS" / name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
    }
  }
  const size_t descriptors = OpenDescriptors();
  {
    DvdNavSession nav;
    if (!nav.Open(disc.folder.string())) {
      if (nav.IsOpen() || nav.LastError().empty()) std::abort();
    } else {
      std::vector<BYTE> pack;
      for (int i = 0; i < 32 && nav.ReadPack(&pack); ++i) {
        if (pack.size() != 2048) std::abort();
      }
      nav.MoveButton(DvdButtonMove::Down);
      nav.ActivateButton();
      for (int i = 0; i < 32 && nav.ReadPack(&pack); ++i) {
      }
      nav.ChapterStarts(1);
      nav.ButtonAreas();
      if (!nav.IsOpen() && nav.LastError().empty()) std::abort();  // dropped without a word
    }
  }
  // The reader's socket closed and its process reaped with the session.
  if (OpenDescriptors() != descriptors) std::abort();
  if (::waitpid(-1, nullptr, WNOHANG) > 0) std::abort();
  return 0;
}
