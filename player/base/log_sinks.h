// Sinks that receive the finished lines of the log tracker.
#pragma once

#include <cstdio>
#include <string>

namespace KORVAN::LOG {

class Tracker {
 public:
  virtual ~Tracker() = default;
  // Nonzero when the sink can take lines.
  virtual int CheckRotate() = 0;
  // 1 written, 0 dropped. The line ends with a line feed.
  virtual int Write(const std::u16string& line) = 0;
};

// Sends every line to the debugger output.
class ConsoleTracker : public Tracker {
 public:
  int CheckRotate() override { return 1; }
  int Write(const std::u16string& line) override;
};

// Writes "<base>_<n>.log" files and moves to the next one past the maximum size; once all
// exist, the one written longest ago is emptied and reused. A missing folder is made; when lines
// cannot be written (no folder, a full disk) the first one dropped goes to the debugger output.
class FileTracker : public Tracker {
 public:
  FileTracker(const std::u16string& baseName, int maxSize, int fileCount);
  ~FileTracker() override;
  FileTracker(const FileTracker&) = delete;
  FileTracker& operator=(const FileTracker&) = delete;

  int CheckRotate() override;
  int Write(const std::u16string& line) override;

  // The file now written, for tests and diagnostics; empty when none is open.
  const std::string& CurrentPath() const { return currentPath_; }

 private:
  bool OpenNextFile();
  int dropped(const std::u16string& line);
  std::string FileName(int index) const;

  std::FILE* stream_ = nullptr;
  std::u16string baseName_;
  int maxSize_;
  int fileCount_;
  std::string currentPath_;
  bool reportedDrop_ = false;
};

}  // namespace KORVAN::LOG
