#include "player/data/rec_catalogue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32/file.h"
#include "player/base/log_tracker.h"

namespace {

constexpr char16_t kLoggerName[] = u"RecCatalogue";

void LogCatalogueError(const char16_t* format, const CString& path, const std::string& fault) {
  KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(kLoggerName);
  KORVAN::LOG::LogError(log, format, path.GetString(), fault.c_str());
  KORVAN::LOG::ReleaseLogger(log);
}

// Serialises every check, repair, append and rewrite of the catalogues: between the threads of
// this process by the mutex, between processes by a lock on the catalogue's folder (the
// catalogue file itself is replaced by a repair, so a lock on it would not hold across one).
class CatalogueLock {
 public:
  explicit CatalogueLock(const CString& path) : guard_(mutex()) {
    std::string folder = NativePath(path.str());
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return;  // no folder: the operation fails on its own
    while (::flock(folder_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~CatalogueLock() {
    if (folder_ >= 0) ::close(folder_);  // releases the lock
  }
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex lock;
    return lock;
  }
  std::lock_guard<std::mutex> guard_;
  int folder_ = -1;
};

// Reads records until the end of the file; on a fault returns its text, with the records before
// it in `records`.
// `unreadable` is set when the file could not be read at all (nothing in it is damaged).
bool ReadAllRecords(const CString& path, RecProgInfoList& records, std::string& fault, bool* unreadable = nullptr) {
  std::string bytes;
  if (!ReadStoredFile(path, bytes, fault)) {
    if (unreadable) *unreadable = true;
    return false;
  }
  try {
    CMemFile file(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load, 64 * 1024);
    while (ar.GetBytesLeft() > 0) {
      std::unique_ptr<CRecProgInfo> record(ReadRecProgInfo(ar));
      // The catalogue never stores a null object; zeros here are damage.
      if (!record) throw CArchiveException(CArchiveException::badIndex, path);
      records.push_back(std::move(record));
    }
    ar.Close();
    return true;
  } catch (const std::exception& error) {
    fault = error.what();
    return false;
  }
}

void WriteRecords(CArchive& ar, const RecProgInfoList& records) {
  for (const auto& record : records) ar << static_cast<const CObject*>(record.get());
}

// ReadRecCatalogue under a lock already held.
StoredFileLoad readCatalogueLocked(const CString& path, RecProgInfoList& records) {
  StoredFileLoad result;
  if (!PathFileExistsW(path.GetString())) return result;
  std::string fault;
  const size_t before = records.size();
  bool unreadable = false;
  if (ReadAllRecords(path, records, fault, &unreadable)) {
    result.status = StoredFileLoad::whole;
    return result;
  }
  result.status = StoredFileLoad::damaged;
  if (unreadable) {
    // A FIFO, a device or a file far too large: no catalogue of ours, not ours to move.
    LogCatalogueError(u"Catalogue %s cannot be read (%S); left in place", path, fault);
    return result;
  }
  result.setAsidePath = SetDamagedFileAside(path);
  KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(kLoggerName);
  KORVAN::LOG::LogError(log, u"Catalogue %s is damaged (%S); %d records read before the damage; file %s%s",
                        path.GetString(), fault.c_str(), static_cast<int>(records.size() - before),
                        result.setAsidePath.IsEmpty() ? u"left in place" : u"set aside as ",
                        result.setAsidePath.GetString());
  KORVAN::LOG::ReleaseLogger(log);
  if (!result.setAsidePath.IsEmpty()) {
    ReplaceFileWhole(
        path,
        [&](CArchive& ar) {
          for (size_t i = before; i < records.size(); ++i) ar << static_cast<const CObject*>(records[i].get());
        },
        kLoggerName);
  }
  return result;
}

bool writeAll(int fd, const std::vector<BYTE>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool AppendRecProgInfo(const CString& path, const CRecProgInfo& record) {
  CatalogueLock lock(path);
  // A record written after damage (a half record left by a crash) could never be read again:
  // a damaged catalogue is first set aside and replaced by what it held before the damage.
  if (PathFileExistsW(path.GetString())) {
    RecProgInfoList held;
    readCatalogueLocked(path, held);
  }
  std::vector<BYTE> bytes;
  try {
    CMemFile memory;
    CArchive ar(&memory, CArchive::store);
    ar << static_cast<const CObject*>(&record);
    ar.Close();
    bytes = memory.Data();
  } catch (const std::exception& error) {
    LogCatalogueError(u"Cannot store a recording for catalogue %s (%S)", path, error.what());
    return false;
  }
  const std::string native = NativePath(path.str());
  // Non-blocking, so a FIFO in its place cannot stall the recorder; then refused below.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    LogCatalogueError(u"Cannot open catalogue %s to append a recording (%S)", path, std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    LogCatalogueError(u"Cannot append to catalogue %s (%S)", path, "not a regular file");
    return false;
  }
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (!written) {
    const int error = errno;
    // Cut back to the old end, so no half record is left for the next reader.
    [[maybe_unused]] const int cut = ::ftruncate(fd, info.st_size);
    LogCatalogueError(u"Cannot append a recording to catalogue %s (%S); the file is cut back to its old end", path,
                      std::strerror(error));
  }
  ::close(fd);
  return written;
}

StoredFileLoad ReadRecCatalogue(const CString& path, RecProgInfoList& records) {
  CatalogueLock lock(path);
  RemoveSaveLeftoversOf(path);
  return readCatalogueLocked(path, records);
}

bool RewriteRecCatalogue(const CString& path, const RecProgInfoList& records) {
  CatalogueLock lock(path);
  if (PathFileExistsW(path.GetString())) {
    RecProgInfoList current;
    std::string fault;
    if (!ReadAllRecords(path, current, fault)) {
      CString aside = SetDamagedFileAside(path);
      if (aside.IsEmpty()) {
        LogCatalogueError(u"Catalogue %s does not read whole (%S) and cannot be set aside; it is not rewritten", path,
                          fault);
        return false;
      }
      LogCatalogueError(u"Catalogue %s does not read whole (%S); set aside before the rewrite", path, fault);
    }
  }
  return ReplaceFileWhole(path, [&](CArchive& ar) { WriteRecords(ar, records); }, kLoggerName);
}
