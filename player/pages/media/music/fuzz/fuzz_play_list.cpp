// libFuzzer target of the music play list's file, "Playback.dat" (archive strings back to back):
// any bytes load as the strings before the damage, and what loads saves and loads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/fuzz_folder.h"
#include "platform/win32/utf.h"
#include "player/pages/media/music/play_list_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::remove_all(FuzzFolder("fuzz-playlist"));
  std::filesystem::create_directories(FuzzFolder("fuzz-playlist"));
  {
    std::ofstream out(FuzzFolder("fuzz-playlist") / "Playback.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const CString folder(FuzzFolder("fuzz-playlist").u16string().c_str());
  CPlayListInfo* first = CPlayListInfo::Load(folder);
  if (first == nullptr) return 0;
  const std::vector<CString> paths = first->filePaths;
  CPlayListInfo::SaveAndDelete(first);
  CPlayListInfo* again = CPlayListInfo::Load(folder);
  if (again == nullptr || again->filePaths != paths) std::abort();
  delete again;
  return 0;
}
