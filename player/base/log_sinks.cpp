#include "player/base/log_sinks.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "platform/win32/format.h"
#include "platform/win32/utf.h"

namespace KORVAN::LOG {

namespace {
// File names longer than this are refused: no file system here takes a longer one.
constexpr size_t kMaxFileName = 255;

// In 100 ns units; false when the file is not there (or its name cannot be asked for).
bool LastWriteTime(const std::string& path, ULONGLONG* time) {
  const std::optional<std::u16string> name = PathFromNative(path);
  FILETIME written{};
  if (!name || !GetFileLastWriteTime(name->c_str(), &written)) return false;
  *time = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  return true;
}
}  // namespace

int ConsoleTracker::Write(const std::u16string& line) {
  OutputDebugStringW(line.c_str());
  return 1;
}

FileTracker::FileTracker(const std::u16string& baseName, int maxSize, int fileCount)
    : baseName_(baseName), maxSize_(maxSize), fileCount_(fileCount) {
  OpenNextFile();
}

FileTracker::~FileTracker() {
  if (stream_) std::fclose(stream_);
}

std::string FileTracker::FileName(int index) const {
  return Utf16ToUtf8(FormatW(u"%s_%d.log", baseName_.c_str(), index));
}

bool FileTracker::OpenNextFile() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
    currentPath_.clear();
  }
  if (baseName_.empty()) return false;

  int chosen = 0;
  ULONGLONG oldest = 0;
  for (int i = 0; i < fileCount_; ++i) {
    ULONGLONG written = 0;
    if (!LastWriteTime(FileName(i + 1), &written)) {
      chosen = i;
      break;
    }
    if (i == 0) {
      oldest = written;
    } else if (oldest > written) {
      oldest = written;
      chosen = i;
    }
  }

  std::string path = FileName(chosen + 1);
  const size_t slash = path.find_last_of('/');
  if (path.size() - (slash == std::string::npos ? 0 : slash + 1) > kMaxFileName) return false;
  if (slash != std::string::npos && slash > 0) {
    // A log folder not made yet (first start, or removed by the user) is made here.
    std::error_code ignored;
    std::filesystem::create_directories(path.substr(0, slash), ignored);
  }
  stream_ = std::fopen(path.c_str(), "wb");
  if (stream_) currentPath_ = std::move(path);
  return stream_ != nullptr;
}

int FileTracker::CheckRotate() {
  if (stream_ && std::ftell(stream_) > maxSize_) return OpenNextFile() ? 1 : 0;
  return 1;
}

int FileTracker::dropped(const std::u16string& line) {
  // Once per sink: a full disk would otherwise repeat this for every line.
  if (!reportedDrop_) {
    reportedDrop_ = true;
    const std::u16string base = baseName_;
    OutputDebugStringW(FormatW(u"log: cannot write to %s_*.log; lines are dropped from: %s", base.c_str(),
                               line.c_str())
                           .c_str());
  }
  return 0;
}

int FileTracker::Write(const std::u16string& line) {
  if (!stream_) return dropped(line);
  // The log is written in text mode: a line feed is stored as CR LF.
  std::string bytes;
  bytes.reserve(line.size() + 8);
  for (char c : Utf16ToUtf8(line)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
  if (std::fflush(stream_) != 0 || !written) {
    std::clearerr(stream_);
    return dropped(line);
  }
  return 1;
}

}  // namespace KORVAN::LOG
