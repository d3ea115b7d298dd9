// The DVD reader processes a test started, found in /proc, so a test can end one as a crash would.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The reader processes `starter` (this process unless given) started: its children named
// corvexa-dvdnav.
inline std::vector<pid_t> ReaderProcesses(pid_t starter = ::getpid()) {
  namespace fs = std::filesystem;
  std::vector<pid_t> readers;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ...": the name may hold spaces, so read from its closing bracket.
    const size_t close = line.rfind(')');
    const size_t open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
    if (parent == static_cast<long>(starter) && line.substr(open + 1, close - open - 1) == "corvexa-dvdnav") {
      readers.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return readers;
}

