// Whole-file reads and writes for tests that compare stored bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Reads and writes whole files in binary mode, so bytes pass through unchanged; a file that cannot
// be opened reads as an empty string, just like an empty file.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
