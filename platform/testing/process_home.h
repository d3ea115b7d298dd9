// A scratch configuration folder for one test process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Makes `<temp>/<name>-<pid>` afresh, points CORVEXA_HOME at it (and XDG_RUNTIME_DIR at a private
// "run" folder in it, so no runtime file lands in a folder shared with other runs) and removes it
// at exit.
inline std::filesystem::path MakeProcessHome(const std::string& name) {
  static std::vector<std::filesystem::path> made;
  std::filesystem::path path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  setenv("CORVEXA_HOME", path.c_str(), 1);
  const std::filesystem::path run = path / "run";
  std::filesystem::create_directories(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  if (made.empty()) {
    std::atexit([] {
      std::error_code ec;
      for (const auto& folder : made) std::filesystem::remove_all(folder, ec);
    });
  }
  made.push_back(path);
  return path;
}

// A fresh `<temp>/<name>-XXXXXX` folder that CORVEXA_HOME, HOME and XDG_RUNTIME_DIR point at
// from construction, for a test whose child processes must not see the real home; removed with
// the object.
class ScratchHome {
 public:
  explicit ScratchHome(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    for (const char* variable : {"CORVEXA_HOME", "HOME", "XDG_RUNTIME_DIR"}) setenv(variable, path_.c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
