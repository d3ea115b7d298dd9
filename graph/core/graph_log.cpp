/*
 * Appends time-stamped diagnostic lines to log files and moves grown files to numbered names.
 * LogMessage and LogToFile each run GraphLogLoad first, which on its first pass reads the level
 * and opens both logs; the text then goes to VPrintf, which formats it, and on to Write, which
 * opens the file when needed. Both share one LibraryLog, and g_loadLock guards its load and unload
 * steps. Size is tested in Open only, so a file may pass the limit while in use and is moved at a
 * later load.
 */
#include "graph/core/graph_log.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "platform/win32/clock.h"
#include "platform/win32/debug.h"

namespace {

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// When the folder cannot be read, the bare name still resolves against it. The root folder already
// ends in a slash, so none is added there.
std::string CurrentFolderFile(const char* name) {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return name;
  std::string path = buffer;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

bool EqualNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The INI integer rule: leading digits with an optional sign; anything else reads as 0.
int ReadIniInt(const std::string& path, const char* section, const char* key, int fallback) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fallback;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    // Trimming also drops the carriage return that getline leaves on each line of a CRLF file.
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // "[ Debug ]" yields "Debug" and matches "DEBUG". A header without its closing bracket
      // matches no section, so the keys below it are skipped.
      inSection = close != std::string::npos && EqualNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos || !EqualNoCase(Trim(line.substr(0, equals)), key)) continue;
    std::string value = Trim(line.substr(equals + 1));
    // The first matching key wins. "2 ; more" gives 2, and an empty value gives 0, not the
    // fallback.
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  }
  return fallback;
}

// Never replaces an existing file: a rename onto one leaves both as they were.
void RenameNoReplace(const std::string& from, const std::string& to) {
  ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

struct LibraryLog {
  // True when msg.ini existed at load. It gates LogMessage; LogToFile tests loadLevel instead.
  bool active = false;
  int loadLevel = 0;
  CLogFile log;
  CLogFile debugFile;
  std::mutex debugFileLock;  // LogToFile may switch the name from any thread
};

LibraryLog& Library() {
  static LibraryLog* library = new LibraryLog;  // lives to the end: entries may come from exit paths
  return *library;
}

std::mutex g_loadLock;
bool g_loaded = false;

}  // namespace

std::string CLogFile::ResolvedName() const {
  return !name_.empty() && name_[0] == '/' ? name_ : CurrentFolderFile(name_.c_str());
}

// The number follows the whole name, extension included: generation 1 of msg.log is msg.log01.log.
std::string CLogFile::Generation(int generation) const {
  char buffer[300];
  std::snprintf(buffer, sizeof buffer, "%s%02d.log", ResolvedName().c_str(), generation);
  return buffer;
}

void CLogFile::Open(const std::string& name, int filesKept, int threshold) {
  Rename(name, filesKept, threshold);
  struct stat st;
  if (::stat(ResolvedName().c_str(), &st) == 0 && st.st_size > kRotateAbove) Rotate(1);
}

// Closing first makes the next Write open the new name; a descriptor left open would go on taking
// the entries.
void CLogFile::Rename(const std::string& name, int filesKept, int threshold) {
  Close();
  name_ = name.substr(0, 259);
  filesKept_ = filesKept;
  threshold_ = threshold;
}

// Frees the given generation by moving the higher ones first. With 20 files kept, Rotate(1) climbs
// to the first unused number, or to 19, which is deleted; on the way back 18 becomes 19, down to 1
// becoming 2, and last the live file becomes 01. The renames never replace a file, so each target
// must be vacated before its turn.
bool CLogFile::Rotate(int generation) {
  Close();
  std::string base = ResolvedName();
  if (filesKept_ <= 1) {
    ::unlink(base.c_str());
    return true;
  }
  if (generation == filesKept_ - 1) {
    ::unlink(Generation(generation).c_str());
    return true;
  }
  std::string self = Generation(generation);
  if (FileExists(self)) {
    Rotate(generation + 1);
    RenameNoReplace(self, Generation(generation + 1));
  }
  if (generation == 1) RenameNoReplace(base, self);
  return true;
}

void CLogFile::Write(int level, const char* text) {
  if (level > threshold_) return;
  int fd;
  {
    // The lock makes simultaneous first writers share one descriptor. If the open fails this entry
    // is dropped, and the next one tries again.
    std::lock_guard<std::mutex> guard(openLock_);
    if (fd_ < 0) fd_ = ::open(ResolvedName().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    fd = fd_;
  }
  if (fd < 0) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The stamp with its tab takes 18 bytes, the text at most 1999 and the line end 2, so at most
  // 2019 of the 2032 bytes are used.
  char line[kTextBytes + 32];
  int head = std::snprintf(line, sizeof line, "%02u/%02u/%02u %02u:%02u:%02u\t", now.wMonth, now.wDay, now.wYear % 100,
                           now.wHour, now.wMinute, now.wSecond);
  size_t textLength = strnlen(text, kTextBytes - 1);
  std::memcpy(line + head, text, textLength);
  size_t length = head + textLength;
  line[length++] = '\r';
  line[length++] = '\n';
  // O_APPEND: one write lands whole at the end, whichever thread writes.
  ssize_t ignored = ::write(fd, line, length);
  (void)ignored;
  // From threshold 1 up the text also goes to the debugger, without stamp or line end; the copy
  // carries the same length limit as the file entry.
  if (threshold_ >= 1) {
    std::string alone(text, textLength);
    OutputDebugStringA(alone.c_str());
  }
}

void CLogFile::VPrintf(int level, const char* format, va_list args) {
  if (level > threshold_) return;
  char text[kTextBytes];
  std::vsnprintf(text, sizeof text, format, args);  // cuts a longer text
  Write(level, text);
}

void CLogFile::Printf(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(level, format, args);
  va_end(args);
}

void CLogFile::Close() {
  std::lock_guard<std::mutex> guard(openLock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int ReadLogLevel() { return ReadIniInt(CurrentFolderFile("msg.ini"), "DEBUG", "LOG_LEVEL", 0); }

void GraphLogLoad() {
  std::lock_guard<std::mutex> guard(g_loadLock);
  if (g_loaded) return;
  g_loaded = true;
  {
    LibraryLog& library = Library();
    library.loadLevel = ReadLogLevel();
    // The file's presence alone activates the log: without LOG_LEVEL the level is 0, and entries
    // of level 0 are still written.
    library.active = FileExists(CurrentFolderFile("msg.ini"));
    library.log.Open("msg.log", 20, library.loadLevel);
    library.debugFile.Open("temp", 20, 2);
  }
}

void GraphLogUnload() {
  std::lock_guard<std::mutex> guard(g_loadLock);
  g_loaded = false;  // a later load starts afresh, as a reloaded library does
  Library().log.Close();
  Library().debugFile.Close();
}

void LogMessage(int level, const char* format, ...) {
  GraphLogLoad();
  LibraryLog& library = Library();
  if (!library.active) return;
  va_list args;
  va_start(args, format);
  library.log.VPrintf(level, format, args);
  va_end(args);
}

void LogToFile(const char* fileName, const char* format, ...) {
  GraphLogLoad();
  LibraryLog& library = Library();
  if (library.loadLevel <= 1 || !fileName || !*fileName) return;
  // Held through the write, so no other LogToFile call can switch the name between the comparison
  // and the entry.
  std::lock_guard<std::mutex> guard(library.debugFileLock);
  if (library.debugFile.Name() != fileName) library.debugFile.Rename(fileName, 20, 2);
  va_list args;
  va_start(args, format);
  library.debugFile.VPrintf(2, format, args);
  va_end(args);
}
