#include "player/pages/media/music/play_list_info.h"

#include <new>
#include <string>

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/win32/file.h"
#include "player/base/log_tracker.h"
#include "player/data/stored_file.h"

namespace {

constexpr char16_t kLoggerName[] = u"PlayList";

void LogPlayListError(const char16_t* format, const CString& path, const std::string& fault, const CString& aside) {
  KORVAN::LOG::NamedLogger* log = KORVAN::LOG::GetLogger(kLoggerName);
  KORVAN::LOG::LogError(log, format, path.GetString(), fault.c_str(),
                        aside.IsEmpty() ? u"(left in place)" : aside.GetString());
  KORVAN::LOG::ReleaseLogger(log);
}

// Reads strings until the data ends; a string whose length runs past the end is the end, not
// damage. Returns false with `fault` on anything else, the strings before it kept.
bool ReadStrings(const std::string& bytes, std::vector<CString>& paths, std::string& fault) {
  try {
    CMemFile file(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load, 4096);
    while (ar.GetBytesLeft() > 0) {
      CString path;
      try {
        ar >> path;
      } catch (const CArchiveException& error) {
        if (error.m_cause == CArchiveException::endOfFile) break;
        throw;
      }
      paths.push_back(std::move(path));
    }
    ar.Abort();
    return true;
  } catch (const std::exception& error) {
    fault = error.what();
    return false;
  }
}

}  // namespace

bool IsSamePlayList(const std::vector<CString>& a, const std::vector<CString>& b) {
  return !a.empty() && a == b;
}

CPlayListInfo* CPlayListInfo::Load(const CString& folder) {
  auto* list = new (std::nothrow) CPlayListInfo;
  if (list == nullptr) return nullptr;
  // Without a user folder there is no file: never one in whatever the working folder is.
  if (folder.IsEmpty()) return list;
  CString path = folder;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/') path += u"/";
  path += kPlayListFileName;
  list->fileName = path;
  if (!PathFileExistsW(path.GetString())) return list;
  std::string bytes;
  std::string fault;
  if (ReadStoredFile(path, bytes, fault) && ReadStrings(bytes, list->filePaths, fault)) return list;
  // Deleting it (and so the user's list) is no answer to a read fault: the file is kept aside
  // for whoever wants it back, and the next save writes what was read before the fault.
  const CString aside = SetDamagedFileAside(path);
  LogPlayListError(u"Play list %s cannot be read (%S); set aside as %s", path, fault, aside);
  return list;
}

void CPlayListInfo::SaveAndDelete(CPlayListInfo* list) {
  if (list == nullptr) return;
  if (!list->fileName.IsEmpty()) {
    RemoveSaveLeftoversOf(list->fileName);  // what saves cut short by a kill left
    ReplaceFileWhole(
        list->fileName,
        [list](CArchive& ar) {
          for (const CString& path : list->filePaths) ar << path;
        },
        kLoggerName);
  }
  delete list;
}
