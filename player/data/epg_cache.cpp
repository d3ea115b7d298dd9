/*
 * Stores guide lists in an archive file and reads them back, with SerializeEpgList serving both
 * directions. LoadEpgCache and PeekEpgCache share ReadEpgCache and differ only in the tidy flag,
 * which allows changes on disk. The file is read into memory before parsing starts, and a standard
 * exception during parsing becomes a damaged status instead of reaching the caller.
 */
#include "player/data/epg_cache.h"

#include <string>

#include "platform/win32/file.h"
#include "player/base/log_tracker.h"

namespace {

// Fewest bytes a list object can take: a null tag.
constexpr ULONGLONG kMinListBytes = 2;
constexpr int kArchiveBufferSize = 64 * 1024;

using KORVAN::LOG::ScopedLogger;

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
  // A count of 1000 asks for 2000 bytes before the loop starts. The product cannot wrap: twice the
  // largest signed 64-bit value still fits the unsigned type.
  ar.RequireBytes(static_cast<ULONGLONG>(count) * kMinListBytes);
  // Declared outside the try so that it is alive while each list loads and the handler can still
  // take the broken-off list from it.
  EpgListLoadRescue rescue;
  try {
    for (LONGLONG i = 0; i < count; ++i) {
      std::unique_ptr<CObject> object(ar.ReadOwnedObject(nullptr));
      if (!object) break;
      if (auto* list = dynamic_cast<CEpgList*>(object.get())) {
        // Ownership moves only once the cast has proved the class; an object of another class is
        // deleted at the end of its turn.
        object.release();
        lists.emplace_back(list);
      }
    }
  } catch (...) {
    if (std::unique_ptr<CEpgList> partial = rescue.Take()) lists.push_back(std::move(partial));
    throw;
  }
}

namespace {

StoredFileLoad ReadEpgCache(const CString& path, EpgLists& lists, bool tidy) {
  StoredFileLoad result;
  if (tidy) RemoveSaveLeftoversOf(path);
  if (!PathFileExistsW(path.GetString())) return result;
  std::string fault;
  std::string bytes;
  if (!ReadStoredFile(path, bytes, fault)) {
    // Not a file the cache could have written (a FIFO, a device, far too large): left alone.
    result.status = StoredFileLoad::damaged;
    ScopedLogger log(u"EpgCache");
    KORVAN::LOG::LogError(log.get(), u"Guide cache %s cannot be read (%S); left in place", path.GetString(),
                          fault.c_str());
    return result;
  }
  try {
    CMemFile file(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load, kArchiveBufferSize);
    SerializeEpgList(ar, lists);
    // Closed before the status is set, so an exception here still counts as damage.
    ar.Close();
    result.status = StoredFileLoad::whole;
    return result;
  } catch (const std::exception& error) {
    fault = error.what();
  }
  result.status = StoredFileLoad::damaged;
  // For a peek the path stays empty, and the log line below then says "left in place".
  if (tidy) result.setAsidePath = SetDamagedFileAside(path);
  ScopedLogger log(u"EpgCache");
  KORVAN::LOG::LogError(log.get(), u"Guide cache %s is damaged (%S); kept %d lists read before the damage; file %s%s",
                        path.GetString(), fault.c_str(), static_cast<int>(lists.size()),
                        result.setAsidePath.IsEmpty() ? u"left in place" : u"set aside as ",
                        result.setAsidePath.GetString());
  return result;
}

}  // namespace

StoredFileLoad LoadEpgCache(const CString& path, EpgLists& lists) { return ReadEpgCache(path, lists, true); }

StoredFileLoad PeekEpgCache(const CString& path, EpgLists& lists) { return ReadEpgCache(path, lists, false); }

bool SaveEpgCache(const CString& path, EpgLists& lists) {
  return ReplaceFileWhole(path, [&](CArchive& ar) { SerializeEpgList(ar, lists); }, u"EpgCache");
}
