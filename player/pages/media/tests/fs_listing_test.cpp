/*
 * Runs the pattern matching, folder listing, ordering, row matching and drive detection of the
 * file lists against known input. Listing tests build a temporary tree, fill an FsItemList from it
 * and compare sorted names, while the ordering and matching tests make their items in memory and
 * need no disk. The drive tests replace the process-wide mount table and block device source
 * before each test and put them back after it. Items in an FsItemList are raw pointers, so each
 * test that fills one frees it through FreeFsItemList.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "platform/win32/volume.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/tests/temp_tree.h"

namespace fs_listing_test {

namespace {

std::vector<std::string> Names(FsItemList& items) {
  std::vector<std::string> names;
  for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
    names.push_back(static_cast<CFsBase*>(items.GetNext(pos))->name.ToUtf8());
  }
  return names;
}

// Takes a copy, so the caller's vector keeps its listing order. The recursion check below relies
// on this: it compares the sorted paths first and then looks at the neighbours in the unsorted
// ones.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The extension is searched with its dot, and what follows the first hit must end the pattern. For
// photo.jpg in "#.JPGX#.JPG" the first .JPG is followed by X, so the later exact pattern no longer
// counts; in "#.SDX|#.INI" the | after .SDX spoils astra.sdx in the same way.
TEST(FsPatterns, FirstOccurrenceOfTheExtensionDecides) {
  struct Case {
    const char16_t* patterns;
    const char16_t* file;
    bool matches;
  };
  constexpr Case kCases[] = {
      {u"#.MP3#.WMA", u"song.mp3", true},    {u"#.MP3#.WMA", u"SONG.Mp3", true},
      {u"#.MP3#.WMA", u"a.b.wma", true},     {u"#.MP3#.WMA", u"mp3", false},
      {u"#.MP3#.WMA", u"x.mp", false},       {u"#.JPGX#.JPG", u"photo.jpg", false},
      {u"#.JPGX#.JPG", u"photo.jpgx", true}, {u"#.SDX|#.INI", u"astra.sdx", false},
      {u"#.SDX|#.INI", u"astra.ini", true},  {u"", u"a.mp3", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.patterns) + " " + Utf16ToUtf8(c.file));
    CString upper = c.patterns;
    upper.MakeUpper();
    EXPECT_EQ(MatchesPatternList(c.file, upper), c.matches);
  }
}

TEST(FsListing, HiddenEntriesNeitherListedNorDescended) {
  TempTree tree;
  tree.File("a.mp3");
  tree.File(".hidden.mp3");
  tree.File("notes.txt");
  tree.File("Album/b.MP3");
  tree.File("Album/Deep/c.wma");
  tree.File(".secret/d.mp3");
  tree.Folder("Empty");

  FsItemList items;
  // The last two arguments ask for recursion and for folders. Folders are listed whatever they
  // hold, so Empty appears although nothing in it matches, while notes.txt falls to the patterns.
  FindFsItems(tree.Path(), u"#.MP3#.WMA", items, false, true);
  EXPECT_EQ(Sorted(Names(items)), (std::vector<std::string>{"Album", "Empty", "a.mp3"}));
  FreeFsItemList(items);
  // Freeing also empties the list, so the same variable can take the next listing without dangling
  // pointers.
  EXPECT_EQ(items.GetCount(), 0);

  FindFsItems(tree.Path(), u"#.MP3#.WMA", items, false, false);
  EXPECT_EQ(Names(items), (std::vector<std::string>{"a.mp3"}));
  FreeFsItemList(items);

  // Recursion lists only matching files, each with its full path, depth first.
  FindFsItems(tree.Path(), u"#.mp3#.wma", items, true, true);
  std::vector<std::string> paths;
  for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
    const auto* item = static_cast<CFsBase*>(items.GetNext(pos));
    // Folders stay out of a recursive listing even with the folder argument true. The lower-case
    // patterns still find b.MP3, so a caller of FindFsItems need not raise them first.
    EXPECT_EQ(item->folder, 0);
    paths.push_back(item->path.ToUtf8());
  }
  EXPECT_EQ(Sorted(paths), Sorted({tree.Native("a.mp3"), tree.Native("Album/b.MP3"), tree.Native("Album/Deep/c.wma")}));
  // Deep/c.wma comes right after the other entries of Album or before them, never apart from them.
  const auto b = std::find(paths.begin(), paths.end(), tree.Native("Album/b.MP3"));
  const auto c = std::find(paths.begin(), paths.end(), tree.Native("Album/Deep/c.wma"));
  // Order within a folder is left open, so either file may come first. If a.mp3 from the root came
  // between them, the distance would be 2.
  EXPECT_EQ(std::abs(static_cast<int>(b - c)), 1);
  FreeFsItemList(items);

  FindFsFolders(tree.Path(), items);
  EXPECT_EQ(Sorted(Names(items)), (std::vector<std::string>{"Album", "Empty"}));
  FreeFsItemList(items);

  FindFsItems(tree.Native("missing").c_str(), u"#.MP3", items, false, true);
  EXPECT_EQ(items.GetCount(), 0);
}

// The caller owns the returned item and hands it to a unique_ptr or to a list that is freed. The
// path is built from the name, so items of equal name also have equal paths.
CFsBase* Item(const char16_t* name, int folder, LONGLONG created) {
  auto* item = new CFsBase(FILETIME{0, 0});
  item->name = name;
  item->path = CString(u"/x/") + name;
  item->folder = folder;
  item->created = created;
  return item;
}

TEST(FsOrders, DateAndNameOrdersWithRowsWithoutItems) {
  // 2019, 2021 and 2023 as seconds since 1970.
  std::unique_ptr<CFsBase> file2021(Item(u"f21", 0, 1609459200));
  std::unique_ptr<CFsBase> folder2019(Item(u"d19", 1, 1546300800));
  std::unique_ptr<CFsBase> file2023(Item(u"f23", 0, 1672531200));
  std::vector<const CFsBase*> rows = {file2021.get(), folder2019.get(), file2023.get(), nullptr};
  // Empty rows lead, then the folder although it is the oldest, then files from newest to oldest.
  std::sort(rows.begin(), rows.end(), CompareFsItemsByDate);
  EXPECT_EQ(rows, (std::vector<const CFsBase*>{nullptr, folder2019.get(), file2023.get(), file2021.get()}));

  std::unique_ptr<CFsBase> b(Item(u"b", 0, 1)), B(Item(u"B", 0, 1)), a(Item(u"a", 0, 1)), dir(Item(u"z", 1, 1));
  std::vector<const CFsBase*> names = {b.get(), nullptr, B.get(), dir.get(), a.get()};
  // Names compare by character code: B (0x42) comes before a (0x61) and b (0x62). The folder z
  // still precedes every file.
  std::sort(names.begin(), names.end(), CompareFsItemsByName);
  EXPECT_EQ(names, (std::vector<const CFsBase*>{nullptr, dir.get(), B.get(), a.get(), b.get()}));

  FsItemList list;
  list.AddTail(Item(u"b", 0, 30));
  list.AddTail(Item(u"a", 1, 20));
  list.AddTail(Item(u"B", 0, 10));
  SortFsItemList(list, false);
  // B, a, b is both the name order and the rising creation order 10, 20, 30, so both flag values
  // give it. The folder a stays in the middle: this sort puts no folder first, unlike the two
  // comparators.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "a", "b"}));
  SortFsItemList(list, true);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"B", "a", "b"}));
  FreeFsItemList(list);
}

TEST(FsOrders, SameEntryNeedsPathKindAndCreationTime) {
  std::unique_ptr<CFsBase> a(Item(u"a", 0, 5)), same(Item(u"a", 0, 5)), newer(Item(u"a", 0, 6)), dir(Item(u"a", 1, 5)),
      other(Item(u"A", 0, 5));
  EXPECT_TRUE(a->IsSameEntry(*same));
  EXPECT_FALSE(a->IsSameEntry(*newer));
  EXPECT_FALSE(a->IsSameEntry(*dir));
  EXPECT_FALSE(a->IsSameEntry(*other));
}

TEST(FsOrders, RowsMatchTheirEntriesByPathAndTheRestAppear) {
  std::unique_ptr<CFsBase> a(Item(u"a", 0, 5)), b(Item(u"b", 0, 5)), c(Item(u"c", 0, 5));
  FsItemList fresh;
  CFsBase* freshA = Item(u"a", 0, 5);
  CFsBase* freshB = Item(u"b", 0, 9);  // the same name made again: another entry
  CFsBase* freshD = Item(u"d", 1, 5);
  fresh.AddTail(freshA);
  fresh.AddTail(freshB);
  fresh.AddTail(freshD);
  const FsEntryMatch match = MatchFsEntries({a.get(), nullptr, b.get(), c.get()}, fresh);
  // Row c has no fresh entry and gets null, as does the empty row. Row b gets null because the
  // creation times 5 and 9 differ, which makes freshB an appeared entry.
  EXPECT_EQ(match.rowMatches, (std::vector<CFsBase*>{freshA, nullptr, nullptr, nullptr}));
  EXPECT_EQ(match.appeared, (std::vector<CFsBase*>{freshB, freshD}));
  // Two rows of one entry: only the first takes it.
  const FsEntryMatch twice = MatchFsEntries({a.get(), a.get()}, fresh);
  EXPECT_EQ(twice.rowMatches, (std::vector<CFsBase*>{freshA, nullptr}));
  // Both results point at items of this list, so it is freed after the last comparison.
  FreeFsItemList(fresh);
}

// The root is the edge case: it already ends in a separator, so joining adds none, and its parent
// is the empty string.
TEST(FsPaths, JoinAndParentKeepOneSeparator) {
  EXPECT_EQ(JoinFsPath(u"/", u"home"), CString(u"/home"));
  EXPECT_EQ(JoinFsPath(u"/media/usb", u"a"), CString(u"/media/usb/a"));
  EXPECT_EQ(ParentFsPath(u"/media/usb/a"), CString(u"/media/usb"));
  EXPECT_EQ(ParentFsPath(u"/media"), CString(u"/"));
  EXPECT_EQ(ParentFsPath(u"/"), CString());
}

// Drives over a mount table and device tree of the test's own.
class DriveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Folder("stick/Videos");
    tree_.Folder("dvd");
    tree_.Folder("plain");
    const std::string table = tree_.Native("mounts");
    // The temporary stream closes at the end of this statement, so the table is complete on disk
    // before anything reads it.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                         << "sysfs /sys sysfs rw 0 0\n"
                         << "/dev/sdb1 " << tree_.Native("stick") << " vfat rw 0 0\n"
                         << "/dev/sr0 " << tree_.Native("dvd") << " iso9660 ro 0 0\n";
    setenv("CORVEXA_MOUNT_TABLE", table.c_str(), 1);
    // Makes sda1 a fixed disk, sdb1 removable and both sr nodes optical. The table has no line for
    // sr1, which makes it the drive without a mount point.
    InstallBlockDeviceSource(BlockDeviceSource{
        [](const std::string& node) {
          BlockDeviceInfo info;
          info.optical = node.rfind("/dev/sr", 0) == 0;
          info.removable = node != "/dev/sda1";
          return info;
        },
        [] { return std::vector<std::string>{"/dev/sr0", "/dev/sr1"}; }});
  }
  // The environment and the device source outlive the fixture, so leaving them set would carry
  // these drives into later tests.
  void TearDown() override {
    InstallBlockDeviceSource({});
    unsetenv("CORVEXA_MOUNT_TABLE");
  }
  TempTree tree_;
};

TEST_F(DriveListTest, ListsWithAndWithoutUsableOnly) {
  std::vector<CString> drives{u"stale"};
  GetDriveList(drives, false);
  // The stale entry is gone, mounts come in table order without sysfs, and the unmounted sr1
  // follows under its device node.
  EXPECT_EQ(drives, (std::vector<CString>{u"/", CString(tree_.Native("stick").c_str()), CString(tree_.Native("dvd").c_str()),
                                          u"/dev/sr1"}));
  GetDriveList(drives, true);
  // Asking for usable drives drops both optical ones, even the mounted dvd.
  EXPECT_EQ(drives, (std::vector<CString>{u"/", CString(tree_.Native("stick").c_str())}));
  GetCdRomDriveList(drives);
  EXPECT_EQ(drives, (std::vector<CString>{CString(tree_.Native("dvd").c_str()), u"/dev/sr1"}));
}

TEST_F(DriveListTest, FolderOrDrive) {
  struct Case {
    std::string path;
    bool excludeCdRom;
    bool result;
    std::string after;  // the caller's text afterwards
  };
  const std::string stick = tree_.Native("stick");
  const std::string dvd = tree_.Native("dvd");
  const Case cases[] = {
      {stick + "/Videos", true, true, stick + "/Videos"},
      // A trailing separator is dropped and the folder itself tested, not its drive.
      {stick + "/Videos/", true, true, stick + "/Videos"},
      {tree_.Native("plain") + "/", false, true, tree_.Native("plain")},
      {tree_.Native("missing") + "/", false, false, tree_.Native("missing")},
      {tree_.Native("missing"), false, false, tree_.Native("missing")},
      {stick, true, true, stick},
      {dvd, false, true, dvd},
      {dvd, true, false, dvd},
      {"/dev/sr1", false, true, "/dev/sr1"},
      {"/dev/sr1", true, false, "/dev/sr1"},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.excludeCdRom ? " excluding CD-ROM" : ""));
    CString path(c.path.c_str());
    // The path is edited in place, so each case passes a fresh CString. The separator goes even
    // when the answer is false, as "missing/" shows.
    EXPECT_EQ(IsFolderOrDrive(path, c.excludeCdRom), c.result);
    EXPECT_EQ(path.ToUtf8(), c.after);
  }
}

}  // namespace

}  // namespace fs_listing_test
