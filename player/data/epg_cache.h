// The guide cache "epg.dat": every CEpgList of the control layer, kept across restarts.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "player/data/epg_records.h"
#include "player/data/stored_file.h"

inline constexpr WCHAR kEpgCacheFileName[] = u"epg.dat";

using EpgLists = std::vector<std::unique_ptr<CEpgList>>;

// The whole content of "epg.dat": the number of lists as a signed 64-bit integer, then each list
// as an object. Loading appends to `lists` as it goes, so on an archive fault (thrown on) the
// lists read before it stay, and so do the entries read before it of the list that broke off.
// Objects of other classes are dropped; a null object ends the lists early.
void SerializeEpgList(CArchive& ar, EpgLists& lists);

// Loads the cache at `path` into `lists`. A damaged cache keeps what was read before the damage,
// is logged and set aside.
StoredFileLoad LoadEpgCache(const CString& path, EpgLists& lists);
// Reads the cache at `path` into `lists` as LoadEpgCache does, for a reader that must change
// nothing: a damaged cache and the leftovers of a broken save stay where they are.
StoredFileLoad PeekEpgCache(const CString& path, EpgLists& lists);
// Writes the cache whole; on failure the previous file is left untouched and false returned.
bool SaveEpgCache(const CString& path, EpgLists& lists);

