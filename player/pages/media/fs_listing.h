// File-system listing for the folder and media pages: entries as CFsBase items in pointer lists,
// the drive list, pattern filters ("#.MP3#.WMA", case-insensitive), the sort orders, and whether
// a text names a folder or a drive. Paths use '/'; a drive is a volume named by its mount point
// (or the device node of an optical drive with nothing mounted). No state; any thread.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/list.h"
#include "platform/mfc/object.h"
#include "platform/win32/types.h"


class CFsBase : public CObject {
 public:
  // The entry's creation time, converted to local time and held in seconds.
  explicit CFsBase(const FILETIME& creation);
  ~CFsBase() override = default;

  bool IsSameEntry(const CFsBase& other) const;

  CString name;        // the entry's own name
  CString path;        // listed folder, separator, name
  int folder = 0;      // 1 folder, 0 file
  LONGLONG created = 0;
};

// Lists of CFsBase pointers; whoever owns one frees it with FreeFsItemList.
using FsItemList = CPtrList;

// The folder's entries, appended (the list is not cleared): hidden entries skipped; folders
// descended into when `recurse` (depth first, never listed), else listed when `includeFolders`;
// files listed when their extension matches the patterns.
void FindFsItems(const CString& folder, const CString& patterns, FsItemList& items, bool recurse,
                 bool includeFolders);
void FindFsFolders(const CString& folder, FsItemList& items);
void FreeFsItemList(FsItemList& items);
// Ascending by creation time, or by name (IsTextLess).
void SortFsItemList(FsItemList& items, bool byDate);
// Whether `file`'s extension matches the pattern list: its first occurrence in the list ends the
// list or is followed by '#'.
bool MatchesPatternList(const CString& file, const CString& upperPatterns);
// A folder that exists, or a usable drive (not a CD-ROM when excluded). A trailing separator is
// dropped from the caller's text, and the folder without it is tested.
bool IsFolderOrDrive(CString& path, bool excludeCdRom);
// Empties the list and appends every drive; with `usableOnly`, not CD-ROM drives and not those
// whose type is unknown.
void GetDriveList(std::vector<CString>& drives, bool usableOnly);
void GetCdRomDriveList(std::vector<CString>& drives);
// The same drives with the text a list shows for each: "LABEL (drive)" for a drive with a label
// (a virtual drive's catalogue name), else the drive; a long path cut at the box's edge would
// otherwise hide which disc it is.
void GetCdRomDriveList(std::vector<CString>& drives, std::vector<CString>& shown);
// Whether a drive list holds the text (a path the browser should treat as a drive).
bool IsDriveName(const CString& path);
// Ordinal comparison of UTF-16 code units.
bool IsTextLess(const CString& a, const CString& b);
// The two list orders of the folder pages: rows without an item first, folders before files;
// newest first, or by name.
bool CompareFsItemsByDate(const CFsBase* a, const CFsBase* b);
bool CompareFsItemsByName(const CFsBase* a, const CFsBase* b);

struct CFsItemLess {
  bool byDate;
  bool operator()(const CFsBase* a, const CFsBase* b) const {
    return byDate ? a->created < b->created : IsTextLess(a->name, b->name);
  }
};

// One resync's matching of a folder's rows against its new listing: each row's equal among the
// new items (null for a vanished entry and for a row without an item), and the new items no row
// holds, in listing order. Rows are matched by path, so a large folder costs a listing, not a
// comparison of every row with every entry.
struct FsEntryMatch {
  std::vector<CFsBase*> rowMatches;
  std::vector<CFsBase*> appeared;
};
FsEntryMatch MatchFsEntries(const std::vector<const CFsBase*>& rows, FsItemList& fresh);

// Folder and name joined with one separator (the root keeps its own).
CString JoinFsPath(const CString& folder, const CString& name);
// The folder above a path ("/" above "/x"); empty when there is none.
CString ParentFsPath(const CString& path);
// Whether `path` is `folder` itself or lies below it: it starts with the folder and a separator,
// so "/home/u/Videos2" is not below "/home/u/Videos".
bool IsAtOrBelow(const CString& path, const CString& folder);
