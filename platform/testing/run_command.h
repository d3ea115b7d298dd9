// The standard output of a shell command, for tests that ask an outside tool (ffprobe, ffmpeg).
#pragma once

#include <cstdio>
#include <string>

// Everything the command writes to standard output; *status, when asked, is what pclose gave
// (-1 when the command could not be started).
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int closed = pclose(pipe);
  if (status) *status = closed;
  return out;
}
