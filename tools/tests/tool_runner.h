// Runs a tool in a scratch folder of its own and collects what it says.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

struct ToolResult {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

// A fresh folder that is the tools' configuration, runtime and home folder; removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/corvexa-tools-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every entry below `folder` with its bytes, to show that nothing was made, moved or changed.
inline std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string().substr(folder.size());
    files[name] = entry.is_regular_file() ? ReadWhole(entry.path()) : "(folder)";
  }
  return files;
}

// Runs `args` with the caller's environment less the variables named in `unset`, plus `set`
// ("NAME=value"), in `folder` (empty: the caller's); what it prints is kept in `scratch`.
inline ToolResult RunToolWith(std::vector<std::string> args, const std::string& scratch,
                              const std::vector<std::string>& set, const std::vector<std::string>& unset = {},
                              const std::string& folder = {}) {
  ToolResult result;
  const std::string outPath = scratch + "/.tool-out";
  const std::string errPath = scratch + "/.tool-err";
  std::vector<std::string> environment = set;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const std::string& s : set) dropped = dropped || s.substr(0, s.find('=')) == name;
    for (const std::string& u : unset) dropped = dropped || u == name;
    if (!dropped) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// `home` becomes CORVEXA_HOME, HOME and XDG_RUNTIME_DIR; `configuration` overrides CORVEXA_HOME.
inline ToolResult RunTool(std::vector<std::string> args, const std::string& home, const std::string& configuration = {}) {
  return RunToolWith(std::move(args), home,
                     {"CORVEXA_HOME=" + (configuration.empty() ? home : configuration), "HOME=" + home,
                      "XDG_RUNTIME_DIR=" + home, "CORVEXA_HEADLESS=1"});
}
