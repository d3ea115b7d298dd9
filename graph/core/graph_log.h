// The graph library's own diagnostic log: "msg.log" in the current folder, switched on by a
// "msg.ini" there when the library loads, rotated at load past 512000 bytes.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/win32/types.h"

// One log file and its rotation. The file opens at the first written entry and stays open.
class CLogFile {
 public:
  static constexpr size_t kTextBytes = 2000;  // a formatted text, terminating zero included
  static constexpr long long kRotateAbove = 512000;

  CLogFile() = default;
  ~CLogFile() { Close(); }
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Stores the values, and rotates the file when it is larger than kRotateAbove.
  void Open(const std::string& name, int filesKept, int threshold);
  // Switches to another name without a size check.
  void Rename(const std::string& name, int filesKept, int threshold);
  void Write(int level, const char* text);
  void Printf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrintf(int level, const char* format, va_list args);
  void Close();

  const std::string& Name() const { return name_; }
  int Threshold() const { return threshold_; }

 private:
  bool Rotate(int generation);
  std::string Generation(int generation) const;
  std::string ResolvedName() const;

  int threshold_ = 0;
  int filesKept_ = 0;
  int fd_ = -1;
  std::string name_;
  // Entries come from any thread: the lazy open must make one handle, never two.
  std::mutex openLock_;
};

// "LOG_LEVEL" of section "DEBUG" in "msg.ini" of the current folder, read now; 0 when missing.
int ReadLogLevel();
// Runs the library's load-time steps once: level read, activation tested, both logs opened.
// The module's static initialisation calls it; the first LogMessage does too.
void GraphLogLoad();
// Closes both logs (the module's unload); a later GraphLogLoad runs the load-time steps again.
void GraphLogUnload();
void LogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogToFile(const char* fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));
