// Helpers of the satellite, channel group and collector tests: temporary folders, file bytes,
// the source tree's data folder.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

#include "platform/testing/file_bytes.h"
#include "platform/win32/utf.h"

namespace satellite_test {

// A fresh folder under the system temporary folder, removed with its content.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("corvexa-sat-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder with a trailing separator, as the data classes take it.
  std::u16string folder() const { return Utf8ToUtf16(path_.string() + "/"); }
  std::u16string file(const std::string& name) const { return Utf8ToUtf16((path_ / name).string()); }

 private:
  std::filesystem::path path_;
};

using ::ReadBytes;
using ::WriteBytes;

// A case of a file-reading table: the file's bytes and the record's dump, null where no record
// may be made of them.
struct LoadCase {
  const char* name;
  std::string bytes;
  const char* dump;
};

// Writes each case's bytes to `fileName` in the folder, loads it with `load` (which hands back an
// owning pointer) and compares `dump` of what it made; a missing file makes no record either.
template <size_t N, typename Load, typename Dump>
void ExpectLoadCases(const ScratchFolder& folder, const char* fileName, const LoadCase (&cases)[N], Load load,
                     Dump dump) {
  for (const LoadCase& c : cases) {
    WriteBytes(folder.path() / fileName, c.bytes);
    const auto record = load(folder.file(fileName));
    if (c.dump == nullptr) {
      EXPECT_FALSE(record) << c.name;
    } else {
      ASSERT_TRUE(record) << c.name;
      EXPECT_EQ(dump(*record), c.dump) << c.name;
    }
  }
  EXPECT_FALSE(load(folder.file("absent.xml")));
}

// UTF-16 LE with a byte-order mark, as the satellite files are saved.
inline std::string Utf16File(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The source tree (holding data/ and tools/) above the test executable; empty when not found.
inline std::filesystem::path SourceTree() {
  std::error_code error;
  for (std::filesystem::path dir = std::filesystem::canonical("/proc/self/exe", error).parent_path();
       !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "tools/make_satellites.py")) return dir;
    if (dir == dir.root_path()) break;
  }
  return {};
}

}  // namespace satellite_test
