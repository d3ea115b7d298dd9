// libFuzzer target: a program list's plain text, stored enciphered as the list would find it,
// then loaded, saved and loaded again: the second load must give the records of the first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "platform/win32/utf.h"
#include "player/base/scrambler.h"
#include "player/data/program_infos.h"

using KORVAN::PROGRAM::ProgramInfos;

namespace {

// Named after the process id, so fuzzers running side by side do not write to each other's list
// file. The folder is created once, on the first call.
const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("fuzz-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Flattens the three header texts and five values per record into one string, so two loads can be
// compared in a single test. A record value not listed here could change between the loads
// unnoticed.
std::string fields(const ProgramInfos& list) {
  std::u16string out = list.name.str() + u"|" + list.user.str() + u"|" + list.country.str();
  for (int i = 0; i < list.GetCount(); ++i) {
    const auto* record = list.GetProgram(i);
    out += u"\n" + record->ch.str() + u"|" + record->programname.str() + u"|" + record->provider.str() + u"|" +
           Utf8ToUtf16(std::to_string(record->uid) + "|" + std::to_string(record->tuning.frequency));
  }
  return Utf16ToUtf8(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = Utf8ToUtf16((scratchFolder() / "PI_1_5.xml").string());
  if (!ScrambleSucceeded(EncipherFromMemory(std::span<const BYTE>(data, size), path.c_str(), kScramblerKey)))
    return 0;
  std::string loaded;
  {
    ProgramInfos list{CString(path)};
    if (!list.Load()) {
      // Empties the folder so that files left by a rejected input cannot reach the next one. It
      // has to be made again here, because the initialiser in scratchFolder() runs only once per
      // process.
      std::filesystem::remove_all(scratchFolder());
      std::filesystem::create_directories(scratchFolder());
      return 0;
    }
    loaded = fields(list);
    list.changed = 1;
    if (!list.Save()) std::abort();
  }
  ProgramInfos again{CString(path)};
  if (!again.Load() || fields(again) != loaded) std::abort();
  return 0;
}
