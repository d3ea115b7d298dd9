/*
 * Turns log calls into finished lines for the one installed sink, and appends errors to a second
 * file as well. A call goes from its logger to the tracker, passes the level test, and is
 * formatted and written under the tracker's lock, so lines from several threads do not mix. A sink
 * must be installed before named loggers are asked for, because without one the request yields
 * null. Log calls accept a null logger and do nothing.
 */
#include "player/base/log_tracker.h"

#include <algorithm>
#include <cstdio>

#include "platform/win32/clock.h"
#include "platform/win32/file.h"
#include "platform/win32/format.h"
#include "platform/win32/utf.h"

namespace KORVAN::LOG {

namespace {
// A formatted text longer than this is cut, never written past a buffer.
constexpr size_t kMaxText = 1023;
// Shorter names are padded with blanks so the level column lines up: "ROOT" gets 16. A longer name
// is kept whole and shifts the rest.
constexpr size_t kNameField = 20;

// A call passes when the level is at least its number: level 2 lets errors and info through but
// stops warnings, which need 3.
enum Threshold { kError = 1, kInfo = 2, kWarn = 3, kDebug = 4 };

void WriteLevel(NamedLogger* logger, int threshold, const char16_t* word, const char16_t* format, va_list args) {
  if (!logger || !logger->tracker) return;
  InfoTracker* tracker = logger->tracker;
  // The level is read without the lock: a disabled call costs one comparison. The sink is
  // checked under the lock by WriteLine and AppendErrorFile.
  if (tracker->Level() < threshold) return;
  if (threshold == kError) {
    // Formatting uses up a va_list, so the first of the two passes works on a copy and leaves args
    // fresh for the error file.
    va_list copy;
    va_copy(copy, args);
    tracker->WriteLine(logger->name, word, format, copy);
    va_end(copy);
    tracker->AppendErrorFile(logger->name, format, args);
  } else {
    tracker->WriteLine(logger->name, word, format, args);
  }
}
}  // namespace

InfoTracker::InfoTracker() = default;

// Deletes the named loggers whatever their count, so pointers still held by callers end here.
InfoTracker::~InfoTracker() {
  for (NamedLogger* logger : loggers_) delete logger;
  loggers_.clear();
  sink_.reset();
}

// The text written is the same for level 4 and for 7. If the file cannot be opened, the new level
// still holds.
int InfoTracker::SetLevel(int level) {
  level_.store(level, std::memory_order_relaxed);
  if (level < 4) {
    DeleteFileW(u"msg.ini");
  } else if (std::FILE* f = std::fopen("msg.ini", "wb")) {
    std::fputs("[DEBUG]\r\nLOG_LEVEL=1\r\n", f);
    std::fclose(f);
  }
  return level;
}

bool InfoTracker::HasSink() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return sink_ != nullptr;
}

// The old sink is deleted under the lock, so no WriteLine can be using it. The returned root is a
// member, not an entry of loggers_, and lives as long as the tracker.
NamedLogger* InfoTracker::Install(std::unique_ptr<Tracker> sink) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  sink_ = std::move(sink);
  root_.name = u"ROOT";
  root_.tracker = this;
  return &root_;
}

void InfoTracker::SetErrorFilePath(const std::u16string& path) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  errorFilePath_ = path;
}

// Callers asking for the same name share one object: two calls give the same pointer with count 2,
// and each needs its own Release.
NamedLogger* InfoTracker::Acquire(const std::u16string& name) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!sink_) return nullptr;
  for (NamedLogger* logger : loggers_) {
    if (logger->name == name) {
      ++logger->count;
      return logger;
    }
  }
  auto* logger = new (std::nothrow) NamedLogger{1, name, this};
  if (logger) loggers_.push_back(logger);
  return logger;
}

// The last Release deletes the logger, so the pointer must not be used, or released again,
// afterwards.
void InfoTracker::Release(NamedLogger* logger) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!sink_ || !logger) return;
  auto it = std::find_if(loggers_.begin(), loggers_.end(),
                         [&](const NamedLogger* entry) { return entry->name == logger->name; });
  if (it == loggers_.end()) return;
  if (logger->count == 1) {
    NamedLogger* entry = *it;
    loggers_.erase(it);
    delete entry;
  } else {
    --logger->count;
  }
}

void InfoTracker::WriteLine(const std::u16string& loggerName, const char16_t* levelWord, const char16_t* format,
                            va_list args) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!sink_) return;
  // The result is not used: the line goes to Write either way, which may drop it.
  sink_->CheckRotate();

  std::u16string text = FormatWV(format, args);
  if (text.size() > kMaxText) {
    // Half a surrogate pair is no character: cut before it.
    const bool splitsPair = text[kMaxText - 1] >= 0xD800 && text[kMaxText - 1] <= 0xDBFF;
    // If the unit at index 1022 opens a pair, 1022 units stay instead of 1023.
    text.resize(splitsPair ? kMaxText - 1 : kMaxText);
  }

  SYSTEMTIME now;
  GetLocalTime(&now);
  std::u16string line = FormatW(u"%02d/%02d/%02d %02d:%02d:%02d %3d [", now.wMonth, now.wDay, now.wYear % 100,
                                now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  line += loggerName;
  if (loggerName.size() < kNameField) line.append(kNameField - loggerName.size(), u' ');
  line += u"][";
  line += levelWord;
  line += u"] :";
  line += text;
  line += u'\n';
  sink_->Write(line);
}

void InfoTracker::AppendErrorFile(const std::u16string& loggerName, const char16_t* format, va_list args) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!sink_ || errorFilePath_.empty()) return;
  // The text is formatted anew and in full here; kMaxText limits only the sink's lines.
  std::string line = Utf16ToUtf8(u"[" + loggerName + u"][ERROR]: " + FormatWV(format, args) + u"\r\n");
  // Appended only to a file that already exists: nothing here creates it.
  HANDLE file = CreateFileW(errorFilePath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

NamedLogger* InitConsoleLogging(int level, const std::u16string& errorFilePath) {
  InfoTracker* tracker = InfoTracker::GetInstance();
  if (!tracker) return nullptr;
  tracker->SetLevel(level);
  NamedLogger* root = tracker->Install(std::make_unique<ConsoleTracker>());
  tracker->SetErrorFilePath(errorFilePath);
  return root;
}

// Leaves the error file path as it was, so one set by an earlier console set-up stays in use.
NamedLogger* InitFileLogging(int level, const std::u16string& baseName, int maxFileSize, int fileCount) {
  InfoTracker* tracker = InfoTracker::GetInstance();
  if (!tracker) return nullptr;
  tracker->SetLevel(level);
  return tracker->Install(std::make_unique<FileTracker>(baseName, maxFileSize, fileCount));
}

NamedLogger* GetLogger(const std::u16string& name) {
  InfoTracker* tracker = InfoTracker::GetInstance();
  return tracker ? tracker->Acquire(name) : nullptr;
}

void ReleaseLogger(NamedLogger* logger) {
  if (InfoTracker* tracker = InfoTracker::GetInstance()) tracker->Release(logger);
}

// A variadic function cannot pass its "..." on, so each generated one opens a va_list and hands
// that to WriteLevel.
#define DEFINE_LOG_CALL(function, threshold, word)                         \
  void function(NamedLogger* logger, const char16_t* format, ...) {        \
    va_list args;                                                          \
    va_start(args, format);                                                \
    WriteLevel(logger, threshold, word, format, args);                     \
    va_end(args);                                                          \
  }
DEFINE_LOG_CALL(LogError, kError, u"ERROR")
DEFINE_LOG_CALL(LogInfo, kInfo, u"INFO")
DEFINE_LOG_CALL(LogWarn, kWarn, u"WARN")
DEFINE_LOG_CALL(LogDebug, kDebug, u"DEBUG")
#undef DEFINE_LOG_CALL

}  // namespace KORVAN::LOG
