// The process-wide log tracker and the named loggers that classes log through.
#pragma once

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/base/log_sinks.h"
#include "player/base/singleton.h"

namespace KORVAN::LOG {

class InfoTracker;

struct NamedLogger {
  int count = 0;
  std::u16string name;
  InfoTracker* tracker = nullptr;  // not owned; null when not attached
};

class InfoTracker : public KORVAN::BASE::Singleton<InfoTracker> {
 public:
  InfoTracker();
  ~InfoTracker() override;
  InfoTracker(const InfoTracker&) = delete;
  InfoTracker& operator=(const InfoTracker&) = delete;

  // Stores the level and writes "msg.ini" (level 4 and up) or deletes it.
  int SetLevel(int level);
  int Level() const { return level_.load(std::memory_order_relaxed); }
  bool HasSink() const;

  void WriteLine(const std::u16string& loggerName, const char16_t* levelWord, const char16_t* format, va_list args);
  void AppendErrorFile(const std::u16string& loggerName, const char16_t* format, va_list args);

  // Set-up: replaces the sink (the old one is deleted), names the root logger and returns it.
  NamedLogger* Install(std::unique_ptr<Tracker> sink);
  void SetErrorFilePath(const std::u16string& path);
  NamedLogger* Acquire(const std::u16string& name);
  void Release(NamedLogger* logger);

 private:
  std::atomic<int> level_{0};
  NamedLogger root_;
  std::vector<NamedLogger*> loggers_;
  std::unique_ptr<Tracker> sink_;
  std::u16string errorFilePath_;
  mutable std::recursive_mutex lock_;
};

NamedLogger* InitConsoleLogging(int level, const std::u16string& errorFilePath);
NamedLogger* InitFileLogging(int level, const std::u16string& baseName, int maxFileSize, int fileCount);
NamedLogger* GetLogger(const std::u16string& name);
void ReleaseLogger(NamedLogger* logger);

// A named logger held for one scope and released when it ends.
class ScopedLogger {
 public:
  explicit ScopedLogger(const std::u16string& name) : logger_(GetLogger(name)) {}
  ~ScopedLogger() { ReleaseLogger(logger_); }
  ScopedLogger(const ScopedLogger&) = delete;
  ScopedLogger& operator=(const ScopedLogger&) = delete;
  NamedLogger* get() const { return logger_; }

 private:
  NamedLogger* logger_;
};

void LogError(NamedLogger* logger, const char16_t* format, ...);
void LogInfo(NamedLogger* logger, const char16_t* format, ...);
void LogWarn(NamedLogger* logger, const char16_t* format, ...);
void LogDebug(NamedLogger* logger, const char16_t* format, ...);

}  // namespace KORVAN::LOG
