// The folder a fuzz target writes its input files into: `<temp>/<name>-<pid>`, made once and
// removed when the process exits (a fuzzer runs many inputs through one process).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzFolder(const char* name) {
  static const std::filesystem::path folder = [name] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzFolder(nullptr), ignored);
    });
    return made;
  }();
  return folder;
}
