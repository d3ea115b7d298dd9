#include "player/data/epg_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "player/base/log_tracker.h"

namespace {

// Fewest bytes a list object can take: a null tag.
constexpr ULONGLONG kMinListBytes = 2;
constexpr int kArchiveBufferSize = 64 * 1024;

class ScopedLogger {
 public:
  explicit ScopedLogger(const char16_t* name) : logger_(KORVAN::LOG::GetLogger(name)) {}
  ~ScopedLogger() { KORVAN::LOG::ReleaseLogger(logger_); }
  ScopedLogger(const ScopedLogger&) = delete;
  ScopedLogger& operator=(const ScopedLogger&) = delete;
  KORVAN::LOG::NamedLogger* get() const { return logger_; }

 private:
  KORVAN::LOG::NamedLogger* logger_;
};

bool FileExists(const CString& path) {
  struct stat info {};
  return ::stat(path.ToUtf8().c_str(), &info) == 0;
}

}  // namespace

void SerializeEpgList(CArchive& ar, EpgLists& lists) {
  {
    ScopedLogger log(u"Controllayer");
    KORVAN::LOG::LogDebug(log.get(), u"[ENTRY]SerializeEpgList");
  }
  if (ar.IsStoring()) {
    ar << static_cast<LONGLONG>(lists.size());
    for (const auto& list : lists) ar << list.get();
    return;
  }
  LONGLONG count = 0;
  ar >> count;
  if (count < 0) throw CArchiveException(CArchiveException::badIndex);
  ar.RequireBytes(static_cast<ULONGLONG>(count) * kMinListBytes);
  EpgListLoadRescue rescue;
  try {
    for (LONGLONG i = 0; i < count; ++i) {
      std::unique_ptr<CObject> object(ar.ReadOwnedObject(nullptr));
      if (!object) break;
      if (auto* list = dynamic_cast<CEpgList*>(object.get())) {
        object.release();
        lists.emplace_back(list);
      }
    }
  } catch (...) {
    if (std::unique_ptr<CEpgList> partial = rescue.Take()) lists.push_back(std::move(partial));
    throw;
  }
}

StoredFileLoad LoadEpgCache(const CString& path, EpgLists& lists) {
  StoredFileLoad result;
  if (!FileExists(path)) return result;
  std::string fault;
  try {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    CArchive ar(&file, CArchive::load, kArchiveBufferSize);
    SerializeEpgList(ar, lists);
    ar.Close();
    result.status = StoredFileLoad::whole;
    return result;
  } catch (const std::exception& error) {
    fault = error.what();
  }
  result.status = StoredFileLoad::damaged;
  result.setAsidePath = SetDamagedFileAside(path);
  ScopedLogger log(u"EpgCache");
  KORVAN::LOG::LogError(log.get(), u"Guide cache %s is damaged (%S); kept %d lists read before the damage; file %s%s",
                        path.GetString(), fault.c_str(), static_cast<int>(lists.size()),
                        result.setAsidePath.IsEmpty() ? u"left in place" : u"set aside as ",
                        result.setAsidePath.GetString());
  return result;
}

bool SaveEpgCache(const CString& path, EpgLists& lists) {
  return ReplaceFileWhole(path, [&](CArchive& ar) { SerializeEpgList(ar, lists); }, u"EpgCache");
}

bool ReplaceFileWhole(const CString& path, const std::function<void(CArchive&)>& write, const char16_t* loggerName) {
  const CString temporary = path + u".tmp";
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
  ScopedLogger log(loggerName);
  KORVAN::LOG::LogError(log.get(), u"Cannot write %s (%S); the previous file is left as it was", path.GetString(),
                        fault.c_str());
  return false;
}

CString SetDamagedFileAside(const CString& path) {
  CString target = path + u".damaged";
  for (int number = 2; FileExists(target); ++number) {
    if (number > 1000) return CString();
    target = path + u".damaged." + CString(std::to_string(number).c_str());
  }
  try {
    CFile::Rename(path, target);
  } catch (const CException&) {
    return CString();
  }
  return target;
}
