/*
 * Reads folders and drives into lists of heap-allocated items, and sorts and compares such lists.
 * The folder searches run through ForEachEntry, which reads the disk, and NewItem, which builds
 * each item's path with JoinFsPath. They append to the caller's list, and the caller owns the
 * items until it passes the list to FreeFsItemList. MatchFsEntries sets a fresh listing against
 * the rows on show, so that a page can change just the rows that differ.
 */
#include "player/pages/media/fs_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/win32/file.h"
#include "platform/win32/volume.h"

namespace {

// FILETIME counts 100 ns ticks from 1601, Unix time counts from 1970; this is the distance between
// the two.
constexpr LONGLONG kUnixEpochIn100ns = 116444736000000000LL;

// One entry of a folder as the listing needs it.
struct FsEntry {
  std::string name;
  bool folder = false;
  bool hidden = false;
  FILETIME created{};
};

// The caller takes ownership. Null means there was no memory, and the searches then leave that
// entry out and go on.
CFsBase* NewItem(const FsEntry& entry, const CString& folder) {
  CFsBase* item = new (std::nothrow) CFsBase(entry.created);
  if (item == nullptr) return nullptr;
  item->name = CString(entry.name.c_str());
  item->path = JoinFsPath(folder, item->name);
  item->folder = entry.folder ? 1 : 0;
  return item;
}

// Walks the folder's entries in the order the file system gives them, "." and ".." left out:
// one statx per entry gives the kind and the creation time (the change time where the file
// system keeps no birth time). Names that start with "." are hidden, as the platform's find
// calls report them.
template <class Visit>
void ForEachEntry(const CString& folder, Visit visit) {
  if (folder.IsEmpty()) return;  // no folder is not the root
  DIR* dir = opendir(folder.ToUtf8().c_str());
  if (dir == nullptr) return;
  while (dirent* d = readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct statx sx{};
    // The first call follows symbolic links, so a link to a folder counts as a folder. If that
    // fails, the second describes the link itself, so a link with a missing target is still
    // listed, as a file.
    if (statx(dirfd(dir), name, 0, STATX_TYPE | STATX_BTIME | STATX_CTIME, &sx) != 0 &&
        statx(dirfd(dir), name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME | STATX_CTIME, &sx) != 0) {
      continue;  // vanished while listing
    }
    FsEntry entry;
    entry.name = name;
    entry.folder = S_ISDIR(sx.stx_mode);
    entry.hidden = name[0] == '.';
    const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime : sx.stx_ctime;
    // One second and 500 ns after the Unix epoch gives 10000000 + 5 + 116444736000000000 =
    // 116444736010000005 ticks, which are then split into the two halves of a FILETIME.
    const uint64_t ticks = static_cast<uint64_t>(static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100 +
                                                 kUnixEpochIn100ns);
    entry.created = FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    visit(entry);
  }
  closedir(dir);
}

CString StripTrailingSeparators(CString path) {
  // The last character always stays, so "/a//" becomes "/a" but "/" remains the root.
  while (path.GetLength() > 1 && (path[path.GetLength() - 1] == u'/' || path[path.GetLength() - 1] == u'\\')) {
    path = path.Left(path.GetLength() - 1);
  }
  return path;
}

}  // namespace

CFsBase::CFsBase(const FILETIME& creation) {
  const LONGLONG ticks = (static_cast<LONGLONG>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
  // Whole seconds are kept, so times within the same second compare equal. Zero ticks stand for no
  // time and stay 0 instead of becoming -11644473600.
  created = ticks == 0 ? 0 : (ticks - kUnixEpochIn100ns) / 10000000;
}

bool CFsBase::IsSameEntry(const CFsBase& other) const {
  return path == other.path && folder == other.folder && created == other.created;
}

CString JoinFsPath(const CString& folder, const CString& name) {
  // The root already ends in its separator: "/" and "a" give "/a", not "//a".
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'/') return folder + name;
  return folder + u"/" + name;
}

CString ParentFsPath(const CString& path) {
  const CString trimmed = StripTrailingSeparators(path);
  const int slash = trimmed.ReverseFind(u'/');
  // "/a/b/" gives "/a" and "/a" gives "/". The root and a bare name have no parent and give an
  // empty string.
  if (slash < 0 || trimmed == u"/") return CString();
  return slash == 0 ? CString(u"/") : trimmed.Left(slash);
}

bool IsAtOrBelow(const CString& path, const CString& folder) {
  if (folder.IsEmpty()) return false;
  const auto separator = [](char16_t ch) { return ch == u'/' || ch == u'\\'; };
  const std::u16string& p = path.str();
  const std::u16string& f = folder.str();
  // A shared prefix is not enough: "/a/bc" starts with "/a/b", but the character after the prefix
  // is "c" and not a separator, so it is not below it. The comparison is case-sensitive.
  if (p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
  if (p.size() == f.size()) return true;
  // A root such as "/" already ends in its separator.
  return separator(f.back()) || separator(p[f.size()]);
}

bool MatchesPatternList(const CString& file, const CString& upperPatterns) {
  const int dot = file.ReverseFind(u'.');
  if (dot < 0) return false;
  CString extension = file.Mid(dot);
  extension.MakeUpper();
  const int at = upperPatterns.Find(extension.GetString());
  if (at < 0) return false;
  // The match has to end where a pattern ends. In "#.SDX", ".SDX" is found at 1 and ends at 5, the
  // length of the list, so it matches; ".SD" ends at 4, before the "X", and does not. The caller
  // must pass the patterns in upper case.
  const int end = at + extension.GetLength();
  return end == upperPatterns.GetLength() || upperPatterns[end] == u'#';
}

void FindFsItems(const CString& folder, const CString& patterns, FsItemList& items, bool recurse,
                 bool includeFolders) {
  CString upper = patterns;
  upper.MakeUpper();
  ForEachEntry(folder, [&](const FsEntry& entry) {
    // This also keeps a recursive search out of hidden folders.
    if (entry.hidden) return;
    if (entry.folder) {
      if (recurse) {
        // When recursing, a folder is searched but not added itself, whatever includeFolders says.
        FindFsItems(JoinFsPath(folder, CString(entry.name.c_str())), patterns, items, true, includeFolders);
      } else if (includeFolders) {
        if (CFsBase* item = NewItem(entry, folder)) items.AddTail(item);
      }
      return;
    }
    if (!MatchesPatternList(CString(entry.name.c_str()), upper)) return;
    if (CFsBase* item = NewItem(entry, folder)) items.AddTail(item);
  });
}

void FindFsFolders(const CString& folder, FsItemList& items) {
  ForEachEntry(folder, [&](const FsEntry& entry) {
    if (entry.hidden || !entry.folder) return;
    if (CFsBase* item = NewItem(entry, folder)) items.AddTail(item);
  });
}

void FreeFsItemList(FsItemList& items) {
  // The list holds bare pointers, so removing its nodes alone would leak the items. No row or
  // other list may still use them afterwards.
  for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) delete static_cast<CFsBase*>(items.GetNext(pos));
  items.RemoveAll();
}

void SortFsItemList(FsItemList& items, bool byDate) {
  std::vector<CFsBase*> sorted;
  for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) sorted.push_back(static_cast<CFsBase*>(items.GetNext(pos)));
  std::sort(sorted.begin(), sorted.end(), CFsItemLess{byDate});
  // Only the list's nodes are rebuilt; the items stay where they are, so pointers to them remain
  // valid.
  items.RemoveAll();
  for (CFsBase* item : sorted) items.AddTail(item);
}

bool IsDriveName(const CString& path) {
  const UINT type = GetDriveTypeW(StripTrailingSeparators(path));
  // An unknown drive type still counts as a drive name here, although IsFolderOrDrive turns it
  // down.
  return type != DRIVE_NO_ROOT_DIR;
}

bool IsFolderOrDrive(CString& path, bool excludeCdRom) {
  if (path.IsEmpty()) return false;
  // A folder typed with a trailing separator is still that folder, not the drive holding it.
  path = StripTrailingSeparators(path);
  const UINT type = GetDriveTypeW(path);
  // The drive type decides before the attributes are looked at, so an excluded CD-ROM drive is not
  // let in as an ordinary directory.
  if (type != DRIVE_NO_ROOT_DIR) return type != DRIVE_UNKNOWN && !(excludeCdRom && type == DRIVE_CDROM);
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void GetDriveList(std::vector<CString>& drives, bool usableOnly) {
  drives.clear();
  for (const Drive& drive : ListDrives()) {
    if (usableOnly && (drive.type == DRIVE_UNKNOWN || drive.type == DRIVE_NO_ROOT_DIR || drive.type == DRIVE_CDROM)) {
      continue;
    }
    drives.emplace_back(drive.name.c_str());
  }
}

void GetCdRomDriveList(std::vector<CString>& drives) {
  std::vector<CString> shown;
  GetCdRomDriveList(drives, shown);
}

void GetCdRomDriveList(std::vector<CString>& drives, std::vector<CString>& shown) {
  drives.clear();
  shown.clear();
  for (const Drive& drive : ListDrives()) {
    if (drive.type != DRIVE_CDROM) continue;
    drives.emplace_back(drive.name.c_str());
    CString text = drives.back();
    // A drive "/cd" labelled "DISC" is shown as "DISC (/cd)", one without a label as "/cd". Both
    // vectors grow together, so one index means the same drive in each.
    if (!drive.label.empty()) text.Format(u"%s (%s)", CString(drive.label.c_str()).GetString(), drives.back().GetString());
    shown.push_back(text);
  }
}

// Compares UTF-16 code units without regard to language or case, so "Z" comes before "a".
bool IsTextLess(const CString& a, const CString& b) { return a.str() < b.str(); }

namespace {

// Steps shared by both orders: rows without an item first, then folders before files. Returns
// -1 when the kinds decide nothing.
int KindOrder(const CFsBase* a, const CFsBase* b) {
  // Testing b first makes two null rows equal, neither before the other, as a sort requires.
  if (b == nullptr) return 0;
  if (a == nullptr) return 1;
  if (a->folder != b->folder) return a->folder != 0 ? 1 : 0;
  return -1;
}

}  // namespace

bool CompareFsItemsByDate(const CFsBase* a, const CFsBase* b) {
  const int kind = KindOrder(a, b);
  if (kind >= 0) return kind == 1;
  // Newest first; equal times put neither item first.
  return a->created > b->created;
}

bool CompareFsItemsByName(const CFsBase* a, const CFsBase* b) {
  const int kind = KindOrder(a, b);
  if (kind >= 0) return kind == 1;
  return IsTextLess(a->name, b->name);
}

// Gives each row its entry in the fresh listing, or null, and collects the entries no row has. The
// items still belong to the fresh list, so it must not be freed while the result is in use.
FsEntryMatch MatchFsEntries(const std::vector<const CFsBase*>& rows, FsItemList& fresh) {
  std::unordered_map<std::u16string, std::vector<CFsBase*>> byPath;
  byPath.reserve(static_cast<size_t>(fresh.GetCount()));
  for (POSITION pos = fresh.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(fresh.GetNext(pos));
    byPath[item->path.str()].push_back(item);
  }
  FsEntryMatch match;
  match.rowMatches.assign(rows.size(), nullptr);
  for (size_t row = 0; row < rows.size(); ++row) {
    // A row without an item, such as the up row, keeps a null match, just like a row whose entry
    // is gone; the caller has to tell them apart by the row.
    if (rows[row] == nullptr) continue;
    auto at = byPath.find(rows[row]->path.str());
    if (at == byPath.end()) continue;
    auto& candidates = at->second;
    for (auto it = candidates.begin(); it != candidates.end(); ++it) {
      // The same path with another kind or creation time is a different entry: if "/a/x" was
      // created at 100 and is now found with 200, the row stays unmatched and the fresh item
      // counts as appeared.
      if ((*it)->IsSameEntry(*rows[row])) {
        match.rowMatches[row] = *it;
        candidates.erase(it);  // taken: no second row gets the same entry
        break;
      }
    }
  }
  // Walking the fresh list rather than the map keeps the appeared entries in listing order, since
  // a hash map has no dependable order.
  for (POSITION pos = fresh.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(fresh.GetNext(pos));
    auto at = byPath.find(item->path.str());
    if (at != byPath.end() && std::find(at->second.begin(), at->second.end(), item) != at->second.end()) {
      match.appeared.push_back(item);
    }
  }
  return match;
}
