#include "player/data/stored_file.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/win32/file.h"
#include "player/base/log_tracker.h"

namespace {

constexpr int kArchiveBufferSize = 64 * 1024;
constexpr int kMaxAsideNames = 1000;

}  // namespace

bool ReplaceFileWhole(const CString& path, const std::function<void(CArchive&)>& write, const char16_t* loggerName) {
  // Private to this call: two writers of one file must not fill the same temporary file.
  static std::atomic<unsigned> counter{0};
  CString temporary = path;
  temporary.AppendFormat(u".tmp%d-%u", static_cast<int>(::getpid()), counter++);
  std::string fault;
  try {
    CFile file(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    CArchive ar(&file, CArchive::store, kArchiveBufferSize);
    write(ar);
    ar.Close();
    file.Flush();
    file.Close();
    CFile::Rename(temporary, path);
    return true;
  } catch (const std::exception& error) {
    fault = error.what();
  }
  ::unlink(temporary.ToUtf8().c_str());
  KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(loggerName);
  KORVAN::LOG::LogError(log, u"Cannot write %s (%S); the previous file is left as it was", path.GetString(),
                        fault.c_str());
  KORVAN::LOG::ReleaseLogger(log);
  return false;
}

CString SetDamagedFileAside(const CString& path) { return SetDamagedFileAside(path, path); }

CString SetDamagedFileAside(const CString& path, const CString& asideBase) {
  for (int number = 1; number <= kMaxAsideNames; ++number) {
    CString target = asideBase + u".damaged";
    if (number > 1) target.AppendFormat(u".%d", number);
    // Without the replace flag the move refuses a taken name instead of overwriting it.
    if (MoveFileExW(path.GetString(), target.GetString(), 0)) return target;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  return CString();
}
