// Helpers of the satellite, channel group and collector tests: temporary folders, file bytes,
// the source tree's data folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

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

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// UTF-16 LE with a byte-order mark, as the documents are saved.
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
