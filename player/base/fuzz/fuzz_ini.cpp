// libFuzzer target: INI files. Whatever reads, writes back and reads again to the same settings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/utf.h"
#include "player/base/info_reader.h"

using KORVAN::UTIL::InfoReader;

namespace {

const std::filesystem::path& scratchFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fuzz-ini-" + std::to_string(::getpid()) + ".ini");
  return path;
}

// Every section and key with its value, in order.
std::u16string dump(const InfoReader& reader) {
  std::u16string out;
  for (const std::u16string& section : reader.GetSections()) {
    out += u"[" + section + u"]\n";
    for (const std::u16string& key : reader.GetKeys(section))
      out += key + u"=" + reader.GetString(section, key, u"", false) + u"\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = Utf8ToUtf16(scratchFile().string());
  std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                         static_cast<std::streamsize>(size));
  std::u16string before;
  {
    InfoReader reader;
    if (!reader.Open(InfoReader::kIniFile, path)) return 0;
    before = dump(reader);
    // A change forces the write-back; the key is one no input can hold.
    reader.SetString(u"fuzz", u"written", u"1");
    reader.RemoveSection(u"fuzz");
    if (!reader.Close()) std::abort();
  }
  InfoReader again;
  if (!again.Open(InfoReader::kIniFile, path) || dump(again) != before) std::abort();
  std::filesystem::remove(scratchFile());
  return 0;
}
