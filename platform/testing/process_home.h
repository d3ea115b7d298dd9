// A scratch configuration folder for one test process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Makes `<temp>/<name>-<pid>` afresh, points CORVEXA_HOME at it and removes it at exit.
inline std::filesystem::path MakeProcessHome(const std::string& name) {
  static std::vector<std::filesystem::path> made;
  std::filesystem::path path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  setenv("CORVEXA_HOME", path.c_str(), 1);
  if (made.empty()) {
    std::atexit([] {
      std::error_code ec;
      for (const auto& folder : made) std::filesystem::remove_all(folder, ec);
    });
  }
  made.push_back(path);
  return path;
}
