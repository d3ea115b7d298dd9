#include "player/data/rec_catalogue.h"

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

// Reads records until the end of the file; on a fault returns its text, with the records before
// it in `records`.
bool ReadAllRecords(const CString& path, RecProgInfoList& records, std::string& fault) {
  try {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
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

}  // namespace

bool AppendRecProgInfo(const CString& path, const CRecProgInfo& record) {
  // A record written after damage (a half record left by a crash) could never be read again:
  // a damaged catalogue is first set aside and replaced by what it held before the damage.
  if (PathFileExistsW(path.GetString())) {
    RecProgInfoList held;
    ReadRecCatalogue(path, held);
  }
  CFile file;
  CFileException openError;
  if (!file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite, &openError)) {
    LogCatalogueError(u"Cannot open catalogue %s to append a recording (%S)", path, openError.what());
    return false;
  }
  ULONGLONG oldLength = 0;
  try {
    oldLength = file.SeekToEnd();
    CArchive ar(&file, CArchive::store);
    ar << static_cast<const CObject*>(&record);
    ar.Close();
    file.Flush();
    file.Close();
    return true;
  } catch (const std::exception& error) {
    LogCatalogueError(u"Cannot append a recording to catalogue %s (%S); the file is cut back to its old end", path,
                      error.what());
  }
  try {
    file.SetLength(oldLength);
  } catch (const CException&) {
  }
  file.Abort();
  return false;
}

StoredFileLoad ReadRecCatalogue(const CString& path, RecProgInfoList& records) {
  StoredFileLoad result;
  if (!PathFileExistsW(path.GetString())) return result;
  std::string fault;
  const size_t before = records.size();
  if (ReadAllRecords(path, records, fault)) {
    result.status = StoredFileLoad::whole;
    return result;
  }
  result.status = StoredFileLoad::damaged;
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

bool RewriteRecCatalogue(const CString& path, const RecProgInfoList& records) {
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
