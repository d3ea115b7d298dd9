// libFuzzer target of the music play list's file, "Playback.dat" (archive strings back to back):
// any bytes load as the strings before the damage, and what loads saves and loads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "player/pages/media/music/play_list_info.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("fuzz-playlist-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::remove_all(Folder());
  std::filesystem::create_directories(Folder());
  {
    std::ofstream out(Folder() / "Playback.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const CString folder(Folder().u16string().c_str());
  CPlayListInfo* first = CPlayListInfo::Load(folder);
  if (first == nullptr) return 0;
  const std::vector<CString> paths = first->filePaths;
  CPlayListInfo::SaveAndDelete(first);
  CPlayListInfo* again = CPlayListInfo::Load(folder);
  if (again == nullptr || again->filePaths != paths) std::abort();
  delete again;
  return 0;
}
