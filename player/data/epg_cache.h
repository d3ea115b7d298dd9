// The guide cache "epg.dat": every CEpgList of the control layer, kept across restarts; and the
// two file habits the guide and the recording catalogues share: a file is replaced only by a
// complete new one, and a damaged file is set aside rather than deleted.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "player/data/epg_records.h"

inline constexpr WCHAR kEpgCacheFileName[] = u"epg.dat";

using EpgLists = std::vector<std::unique_ptr<CEpgList>>;

// The whole content of "epg.dat": the number of lists as a signed 64-bit integer, then each list
// as an object. Loading appends to `lists` as it goes, so on an archive fault (thrown on) the
// lists read before it stay, and so do the entries read before it of the list that broke off.
// Objects of other classes are dropped; a null object ends the lists early.
void SerializeEpgList(CArchive& ar, EpgLists& lists);

// How a stored file read.
struct StoredFileLoad {
  enum Status { missing, whole, damaged };
  Status status = missing;
  // Where a damaged file was set aside; empty when it could not be moved (it is then left as it
  // was) or when nothing was damaged.
  CString setAsidePath;
};

// Loads the cache at `path` into `lists`. A damaged cache keeps what was read before the damage,
// is logged and set aside.
StoredFileLoad LoadEpgCache(const CString& path, EpgLists& lists);
// Writes the cache whole; on failure the previous file is left untouched and false returned.
bool SaveEpgCache(const CString& path, EpgLists& lists);

// Writes `path` through a temporary file beside it, renamed over it once complete and flushed;
// a failure (logged under `loggerName`) leaves the old file whole.
bool ReplaceFileWhole(const CString& path, const std::function<void(CArchive&)>& write, const char16_t* loggerName);
// Renames a damaged file to "<path>.damaged" (or ".damaged.2", ".damaged.3" … when taken) and
// returns the new path; empty when it cannot be moved.
CString SetDamagedFileAside(const CString& path);
