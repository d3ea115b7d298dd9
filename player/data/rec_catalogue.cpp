#include "player/data/rec_catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    std::u16string folder = path.str();
    const size_t slash = folder.find_last_of(u"/\\");
    folder = slash == std::u16string::npos ? u"." : slash == 0 ? u"/" : folder.substr(0, slash);
    folder_ = CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder_ == INVALID_HANDLE_VALUE) return;  // no folder: the operation fails on its own
    LockFileEx(folder_, LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr);
  }
  ~CatalogueLock() {
    if (folder_ != INVALID_HANDLE_VALUE) CloseHandle(folder_);  // releases the lock
  }
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex lock;
    return lock;
  }
  std::lock_guard<std::mutex> guard_;
  HANDLE folder_ = INVALID_HANDLE_VALUE;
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

std::string LastErrorText() { return "error " + std::to_string(GetLastError()); }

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
  // The platform refuses a FIFO in the catalogue's place rather than wait on it.
  HANDLE file = CreateFileW(path.GetString(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogCatalogueError(u"Cannot open catalogue %s to append a recording (%S)", path, LastErrorText());
    return false;
  }
  LARGE_INTEGER oldEnd{};
  DWORD done = 0;
  const bool written = GetFileSizeEx(file, &oldEnd) &&
                       WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
                       done == bytes.size() && FlushFileBuffers(file);
  if (!written) {
    const std::string fault = LastErrorText();
    // Cut back to the old end, so no half record is left for the next reader.
    if (SetFilePointerEx(file, oldEnd, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    LogCatalogueError(u"Cannot append a recording to catalogue %s (%S); the file is cut back to its old end", path,
                      fault);
  }
  CloseHandle(file);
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

bool UpdateRecCatalogue(const CString& path, const std::function<bool(RecProgInfoList&)>& edit) {
  CatalogueLock lock(path);
  RemoveSaveLeftoversOf(path);
  if (!PathFileExistsW(path.GetString())) return false;
  RecProgInfoList records;
  const StoredFileLoad read = readCatalogueLocked(path, records);
  // Damage that could not be set aside: writing now would overwrite the records behind it.
  if (read.status == StoredFileLoad::damaged && read.setAsidePath.IsEmpty()) return false;
  if (!edit(records)) return false;
  return ReplaceFileWhole(path, [&](CArchive& ar) { WriteRecords(ar, records); }, kLoggerName);
}

namespace {

// The underway entry of `record`: the same start and the same first file.
bool IsUnderwayEntryOf(const CRecProgInfo& entry, const CRecProgInfo& record) {
  return entry.status == CRecProgInfo::underway && entry.start == record.start && !entry.files.empty() &&
         !record.files.empty() && entry.files.front().path == record.files.front().path;
}

// Puts `stored` in place of the underway entry of `record`. False when there is none (or the
// catalogue is missing); `written` tells whether the replacement reached the disk.
bool ReplaceUnderwayEntry(const CString& path, const CRecProgInfo& stored, bool* written) {
  bool found = false;
  *written = UpdateRecCatalogue(path, [&](RecProgInfoList& records) {
    for (auto& entry : records) {
      if (!IsUnderwayEntryOf(*entry, stored)) continue;
      *entry = stored;
      found = true;
      break;
    }
    return found;
  });
  return found;
}

bool AnyFileLeft(const CRecProgInfo& record) {
  for (const CRecFileState& file : record.files) {
    struct stat info{};
    if (::stat(file.path.ToUtf8().c_str(), &info) == 0) return true;
  }
  return false;
}

}  // namespace

bool StoreUnderwayRecording(const CString& path, const CRecProgInfo& record) {
  if (record.files.empty()) return false;  // nothing to find it by again
  CRecProgInfo stored(record);
  stored.status = CRecProgInfo::underway;
  bool written = false;
  if (ReplaceUnderwayEntry(path, stored, &written)) return written;
  return AppendRecProgInfo(path, stored);
}

bool CompleteRecording(const CString& path, const CRecProgInfo& record) {
  bool written = false;
  if (!record.files.empty() && ReplaceUnderwayEntry(path, record, &written)) return written;
  if (!AnyFileLeft(record)) return false;
  return AppendRecProgInfo(path, record);
}

int MendUnderwayRecordings(const CString& path) {
  int mended = 0;
  UpdateRecCatalogue(path, [&](RecProgInfoList& records) {
    for (auto it = records.begin(); it != records.end();) {
      CRecProgInfo& entry = **it;
      if (entry.status != CRecProgInfo::underway) {
        ++it;
        continue;
      }
      ++mended;
      std::vector<CRecFileState> kept;
      LONGLONG last = entry.start.GetTime();
      for (const CRecFileState& file : entry.files) {
        const std::string name = file.path.ToUtf8();
        struct stat info{};
        if (::lstat(name.c_str(), &info) != 0) continue;  // gone: nothing to list
        if (S_ISREG(info.st_mode) && info.st_size == 0) {
          // The recorder made it and was stopped before it wrote anything.
          if (::unlink(name.c_str()) == 0) continue;
        }
        kept.push_back(file);
        last = std::max<LONGLONG>(last, info.st_mtime);
      }
      if (kept.empty()) {
        it = records.erase(it);
        continue;
      }
      const CTime planned = entry.end;
      entry.files = kept;
      entry.end = CTime(last);
      // A schedule names its entry (third text) and tells its repeat (fifth number).
      const LONG atItsEnd = entry.text3.IsEmpty() ? CRecProgInfo::recording : entry.number5 != 0 ? 2 : 1;
      entry.status = entry.end < planned ? CRecProgInfo::stoppedEarly : atItsEnd;
      ++it;
    }
    if (mended > 0) {
      KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(kLoggerName);
      KORVAN::LOG::LogError(log, u"Catalogue %s: %d recordings cut short by the player's end were completed",
                            path.GetString(), mended);
      KORVAN::LOG::ReleaseLogger(log);
    }
    return mended > 0;
  });
  return mended;
}
