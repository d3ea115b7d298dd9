// The guide cache "epg.dat": its bytes, a round trip through a new process, a large guide, and
// damaged files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "player/data/epg_cache.h"
#include "player/data/tests/test_epg_support.h"

namespace {

namespace fs = std::filesystem;

constexpr LONGLONG kBase = 1700000000;  // 2023-11-14 22:13:20 UTC

// Classes and objects draw their numbers from one counter: the list class is 1, its list 2, the
// entry class 3, its entry 4. A later object of a known class starts with a two-byte tag, the
// class number with the high bit set and the low byte first, so 0180 is 0x8001, class 1. The tag
// uses up no number, which makes the second list object 5 and its entry object 6. Times are low
// byte first too: 00F15365 is 0x6553F100, or 1700000000. The whole is 153 bytes long.
const char* const kTwoListCache =
    "0200000000000000"                   // two lists (signed 64 bits)
    "FFFF 0200 0800 434570674C697374"    // class 1 "CEpgList", schema 2; list is object 2
    "01000000"                           //   service id 1
    "10000000"                           //   frequency 16
    "01000000"                           //   one entry
    "FFFF 0100 0900 43457067456E747279"  //   class 3 "CEpgEntry"; entry is object 4
    "0000"                               //     no advisories
    "FFFEFF 01 4100"                     //     title "A"
    "FFFEFF 00"                          //     no description
    "0A000080 00F1536500000000"          //     start 1700000000
    "0A000080 10FF536500000000"          //     end 1700003600
    "00000000 00000000"                  //     genre, rating
    "0180"                               // class 1 again; list is object 5
    "02000000"                           //   service id 2
    "10000000"                           //   frequency 16
    "01000000"                           //   one entry
    "0380"                               //   class 3 again; entry is object 6
    "0000"                               //     no advisories
    "FFFEFF 01 4200"                     //     title "B"
    "FFFEFF 00"                          //     no description
    "0A000080 10FF536500000000"          //     start 1700003600
    "0A000080 200D546500000000"          //     end 1700007200
    "00000000 00000000";                 //     genre, rating

// CTimeSpan takes seconds here, so 60 minutes from 1700000000 end at 1700003600. Genre and rating
// keep their defaults, which the fixture above expects to be stored as zeros.
CEpgEntry Event(const CString& title, CTime start, LONGLONG minutes) {
  CEpgEntry entry;
  entry.title = title;
  entry.start = start;
  entry.end = start + CTimeSpan(minutes * 60);
  return entry;
}

// Region 2 with three dimensions gives the pairs (0,2), (1,3) and (2,4), so a pair that is lost or
// swapped shows up in a comparison. The count must stay within the record's pair array; the
// callers here pass at most 3. The zeroed record also ends the one-letter description.
AtscContentAdvisory Advisory(LONG region, LONG dimensions) {
  AtscContentAdvisory record{};
  record.ratingRegion = region;
  record.ratedDimensions = dimensions;
  for (LONG i = 0; i < dimensions; ++i) {
    record.pairs[i][0] = i;
    record.pairs[i][1] = region + i;
  }
  record.description[0] = u'D';
  return record;
}

// A guide as the control layer builds it: several services on two transports, events merged as
// they come (out of order, with repeats that overwrite), some with advisories.
EpgLists BuildGuide(CTime origin) {
  EpgLists lists;
  for (LONG service = 1; service <= 4; ++service) {
    auto list = std::make_unique<CEpgList>();
    // Services 1 and 2 share one frequency and 3 and 4 another, so the frequency alone does not
    // identify a list.
    list->frequency = service <= 2 ? 474000 : 482000;
    list->serviceId = service;
    // The second round has the same times as the first, so its events overwrite the stored ones
    // and each list ends with 30 entries, not 60.
    for (int round = 0; round < 2; ++round) {
      // Counting down makes each event of the first round end where the stored head starts, so it
      // has to be inserted in front.
      for (int i = 29; i >= 0; --i) {
        // The 30 minute length equals the 1800 second step, so neighbours touch without
        // overlapping and none overwrites another. Service 2 with i = 5 is titled "205" and starts
        // 9000 seconds after the origin.
        CEpgEntry entry = Event(CString(std::to_string(service * 100 + i).c_str()), origin + CTimeSpan(i * 1800), 30);
        entry.description = round == 0 ? u"first" : u"updated\r\n\r\nextended";
        entry.genre = i % 5;
        entry.rating = service;
        // The dimension count varies from 0 to 3 here. Entries 0 and 21 also meet the next
        // condition, so they carry both kinds of advisory in a fixed order.
        if (i % 3 == 0) entry.AddAdvisory(Advisory(service, i % 4));
        if (i % 7 == 0) {
          AtscRegionTextAdvisory text{};
          text.ratingRegion = 2;
          text.text1[0] = u'C';
          entry.AddAdvisory(text);
        }
        list->AddEntry(entry);
      }
    }
    lists.push_back(std::move(list));
  }
  return lists;
}

// Why two guides differ, or empty when they are equal.
std::string Difference(const EpgLists& a, const EpgLists& b) {
  // The sizes must match before the loop, which indexes both guides with the same i. Returning the
  // reason as text lets a failed comparison with "" print where the guides part.
  if (a.size() != b.size()) return "list counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i]->frequency != b[i]->frequency || a[i]->serviceId != b[i]->serviceId) return "keys of list " + std::to_string(i);
    // Snapshot gives a copy of the entries in list order, so the comparison by position below also
    // catches a changed order.
    std::vector<CEpgEntry> x = a[i]->Snapshot();
    std::vector<CEpgEntry> y = b[i]->Snapshot();
    if (x.size() != y.size()) return "entry counts of list " + std::to_string(i);
    for (size_t j = 0; j < x.size(); ++j) {
      if (!x[j].SameContent(y[j])) return "entry " + std::to_string(j) + " of list " + std::to_string(i);
    }
  }
  return "";
}

TEST(EpgCacheTest, CacheFileLayoutNumbersClassesAcrossLists) {
  // The clock takes milliseconds. Holding it at the first event's start matters because loading
  // drops events that have already ended, and a real clock would empty both lists.
  VirtualClock clock(kBase * 1000);
  EpgLists lists;
  for (LONG service : {1, 2}) {
    auto list = std::make_unique<CEpgList>();
    list->serviceId = service;
    list->frequency = 16;
    // The second list's event starts at 1700003600, stored as 10FF5365, the same moment at which
    // the first list's event ends.
    CTime start(kBase + (service - 1) * 3600);
    list->AddEntry(Event(service == 1 ? u"A" : u"B", start, 60));
    lists.push_back(std::move(list));
  }
  epg_test::TempFolder folder;
  const CString path = folder.File("epg.dat");
  ASSERT_TRUE(SaveEpgCache(path, lists));
  // Comparing raw bytes pins the format itself. A round trip alone would still pass if writing and
  // reading changed together.
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat"), HexBytes(kTwoListCache));
  EXPECT_EQ(epg_test::FolderNames(folder.path()), std::vector<std::string>{"epg.dat"});

  EpgLists loaded;
  EXPECT_EQ(LoadEpgCache(path, loaded).status, StoredFileLoad::whole);
  EXPECT_EQ(Difference(lists, loaded), "");
}

TEST(EpgCacheTest, MissingCacheStartsAnEmptyGuide) {
  epg_test::TempFolder folder;
  EpgLists lists;
  // A file that does not exist has its own status, apart from damage, so a first start is not
  // reported as a broken cache.
  EXPECT_EQ(LoadEpgCache(folder.File("epg.dat"), lists).status, StoredFileLoad::missing);
  EXPECT_TRUE(lists.empty());
}

TEST(EpgCacheTest, GuideOfSeveralServicesLoadsEqualInANewProcess) {
  // Real time: the events lie in the future for both processes.
  const CTime origin = CTime::GetCurrentTime() + CTimeSpan(1, 0, 0, 0);
  epg_test::TempFolder folder;
  const CString path = folder.File("epg.dat");
  EpgLists guide = BuildGuide(origin);
  // Thirty entries show that the second round overwrote the first before anything is saved.
  ASSERT_EQ(guide[0]->GetCount(), 30);
  ASSERT_TRUE(SaveEpgCache(path, guide));

  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child builds the expected guide again from the origin and reports through its exit code,
  // because a failed expectation in the child would not reach the parent's test result.
  if (child == 0) {
    EpgLists loaded;
    StoredFileLoad result = LoadEpgCache(path, loaded);
    bool same = result.status == StoredFileLoad::whole && Difference(BuildGuide(origin), loaded).empty();
    // _exit skips destructors and exit handlers, so the child does not run cleanup that belongs to
    // the parent, such as that of the folder object.
    _exit(same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this comes before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the new process did not read the guide back equal";
}

// Four lists of 25000 entries and 10000 advisories make over 110,000 stored objects, more than 16
// bits can number.
TEST(EpgCacheTest, HundredThousandEntriesRoundTrip) {
  VirtualClock clock(kBase * 1000);
  EpgLists guide;
  for (LONG service = 0; service < 4; ++service) {
    auto list = std::make_unique<CEpgList>();
    list->serviceId = service;
    list->frequency = 600000 + service;
    for (int i = 0; i < 25000; ++i) {
      // Ten minutes equal the 600 second step, so each event starts where the previous one ends
      // and goes to the tail without overwriting it.
      CEpgEntry entry = Event(u"Programme", CTime(kBase + i * 600LL), 10);
      entry.description = CString(std::to_string(i).c_str());
      entry.genre = i % 16;
      if (i % 10 == 0) entry.AddAdvisory(Advisory(1, i % 3));
      list->AddEntry(entry);
    }
    guide.push_back(std::move(list));
  }
  epg_test::TempFolder folder;
  const CString path = folder.File("epg.dat");
  ASSERT_TRUE(SaveEpgCache(path, guide));
  EpgLists loaded;
  ASSERT_EQ(LoadEpgCache(path, loaded).status, StoredFileLoad::whole);
  EXPECT_EQ(Difference(guide, loaded), "");
  // An equal comparison would also pass if both guides had lost entries while being built, so the
  // full count is checked as well.
  EXPECT_EQ(loaded[3]->GetCount(), 25000);
}

TEST(EpgCacheTest, DamagedCacheKeepsWhatWasReadAndIsSetAside) {
  VirtualClock clock(kBase * 1000);
  const std::vector<BYTE> full = HexBytes(kTwoListCache);
  // Offsets within the fixture: the first list ends at 93; the second's entry begins at 107.
  struct Case {
    const char* name;
    // The number of leading bytes that are kept. At 99 the second list has its service id but not
    // its frequency and does not count as a list; at 115 both keys are there, so it is kept with
    // no entries.
    size_t cut;
    size_t lists;
    int entriesOfLast;
  };
  const Case cases[] = {
      {"inside the count", 4, 0, 0},
      {"inside the first entry", 40, 1, 0},
      {"after the first list", 93, 1, 1},
      {"inside the second list's keys", 99, 1, 1},
      {"inside the second list's entry", 115, 2, 0},
      {"last byte missing", full.size() - 1, 2, 0},
  };
  for (const Case& c : cases) {
    epg_test::TempFolder folder;
    const std::vector<BYTE> damaged(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.cut));
    epg_test::WriteFileBytes(folder.path() / "epg.dat", damaged);
    // A reader that must change nothing reads as much and leaves the file where it is.
    EpgLists peeked;
    // Peeking has to come first, because the load further down moves the file away.
    const StoredFileLoad peek = PeekEpgCache(folder.File("epg.dat"), peeked);
    EXPECT_EQ(peek.status, StoredFileLoad::damaged) << c.name;
    EXPECT_EQ(peeked.size(), c.lists) << c.name;
    EXPECT_TRUE(peek.setAsidePath.IsEmpty()) << c.name;
    EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat"), damaged) << c.name;
    EXPECT_FALSE(fs::exists(folder.path() / "epg.dat.damaged")) << c.name;
    EpgLists lists;
    StoredFileLoad result = LoadEpgCache(folder.File("epg.dat"), lists);
    EXPECT_EQ(result.status, StoredFileLoad::damaged) << c.name;
    // The count must hold before back() is used, and an empty result has no last list to ask.
    ASSERT_EQ(lists.size(), c.lists) << c.name;
    if (!lists.empty()) {
      EXPECT_EQ(lists.back()->GetCount(), c.entriesOfLast) << c.name;
    }
    // Set aside with its bytes, not deleted.
    EXPECT_FALSE(fs::exists(folder.path() / "epg.dat")) << c.name;
    EXPECT_EQ(result.setAsidePath, folder.File("epg.dat.damaged")) << c.name;
    EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat.damaged"), damaged) << c.name;
  }
}

TEST(EpgCacheTest, ListCutInsideItsEntriesKeepsTheEntriesBeforeTheCut) {
  VirtualClock clock(kBase * 1000);
  EpgLists guide;
  auto list = std::make_unique<CEpgList>();
  list->serviceId = 9;
  list->frequency = 99;
  // One-minute events a minute apart touch but do not overlap, so all ten stay in the list.
  for (int i = 0; i < 10; ++i) list->AddEntry(Event(u"E", CTime(kBase + i * 60LL), 1));
  guide.push_back(std::move(list));
  epg_test::TempFolder folder;
  const CString path = folder.File("epg.dat");
  ASSERT_TRUE(SaveEpgCache(path, guide));
  std::vector<BYTE> bytes = epg_test::ReadFileBytes(folder.path() / "epg.dat");
  // An entry after the first takes 46 bytes here. Its last 20 are the end time (12), genre (4) and
  // rating (4), so nine entries remain complete and the tenth breaks off after its start.
  bytes.resize(bytes.size() - 20);  // into the last entry
  epg_test::WriteFileBytes(folder.path() / "epg.dat", bytes);

  EpgLists lists;
  EXPECT_EQ(LoadEpgCache(path, lists).status, StoredFileLoad::damaged);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->serviceId, 9);
  EXPECT_EQ(lists[0]->frequency, 99);
  EXPECT_EQ(lists[0]->GetCount(), 9);
}

TEST(EpgCacheTest, EachDamagedCacheGetsItsOwnBackup) {
  epg_test::TempFolder folder;
  for (int i = 0; i < 3; ++i) {
    // Two bytes cannot hold the eight-byte list count, so each file is damaged at once. The first
    // byte differs per round and tells below which backup came from which file.
    epg_test::WriteFileBytes(folder.path() / "epg.dat", {BYTE(i), 0xFF});
    EpgLists lists;
    LoadEpgCache(folder.File("epg.dat"), lists);
  }
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat.damaged"), (std::vector<BYTE>{0, 0xFF}));
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat.damaged.2"), (std::vector<BYTE>{1, 0xFF}));
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat.damaged.3"), (std::vector<BYTE>{2, 0xFF}));
}

TEST(EpgCacheTest, ObjectsOfOtherClassesAreDroppedAndANullObjectEndsTheLists) {
  VirtualClock clock(kBase * 1000);
  const std::string entry =
      "FFFF 0100 0900 43457067456E747279 0000 FFFEFF 00 FFFEFF 00"
      "0A000080 00F1536500000000 0A000080 10FF536500000000 00000000 00000000";
  // Service id 5, frequency 6 and no entries. The list brings its full class description, so it
  // can be read first or after an object of another class.
  const std::string list = "FFFF 0200 0800 434570674C697374 05000000 06000000 00000000";
  struct Case {
    const char* name;
    std::string bytes;
    size_t lists;
  };
  const Case cases[] = {
      {"an entry where a list belongs", "0200000000000000" + entry + list, 1},
      {"a null object ends early", "0300000000000000" + list + "0000", 1},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = HexBytes(c.bytes);
    // The file works directly on the vector's memory, so the vector is declared first and outlives
    // both the file and the archive.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EpgLists lists;
    SerializeEpgList(ar, lists);
    ASSERT_EQ(lists.size(), c.lists) << c.name;
    EXPECT_EQ(lists[0]->serviceId, 5) << c.name;
  }
}

TEST(EpgCacheTest, ListCountBeyondTheFileIsRefused) {
  // These are the largest signed 64-bit value, -1, and a plain 5. The two bytes that follow are a
  // null tag, which would end the lists quietly, so the exception has to come from the check of
  // the count and not from running out of data.
  for (const char* count : {"FFFFFFFFFFFFFF7F", "FFFFFFFFFFFFFFFF", "0500000000000000"}) {
    std::vector<BYTE> bytes = HexBytes(std::string(count) + "0000");
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    EpgLists lists;
    EXPECT_THROW(SerializeEpgList(ar, lists), CArchiveException) << count;
  }
}

TEST(EpgCacheTest, FailedSaveLeavesThePreviousCacheWhole) {
  epg_test::TempFolder folder;
  const std::vector<BYTE> previous = HexBytes(kTwoListCache);
  epg_test::WriteFileBytes(folder.path() / "epg.dat", previous);
  EpgLists guide = BuildGuide(CTime(kBase));
  {
    // The limit applies until this block closes, so the reads below run without it.
    epg_test::ScopedFileSizeLimit full(16);  // the new cache cannot be written whole
    EXPECT_FALSE(SaveEpgCache(folder.File("epg.dat"), guide));
  }
  // The old bytes survive because a failed save does not touch the existing file, and the folder
  // listing shows that no partial file stays beside it.
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat"), previous);
  EXPECT_EQ(epg_test::FolderNames(folder.path()), std::vector<std::string>{"epg.dat"}) << "no temporary file is left";
}

}  // namespace

#include <sys/stat.h>

namespace {

// A cache whose one list holds a list as its entry, `depth` lists deep (14 bytes a level).
std::vector<BYTE> NestedListCache(int depth) {
  std::vector<BYTE> bytes = HexBytes(
      "0100000000000000"                  // one list
      "FFFF 0200 0800 434570674C697374"   // class 1 "CEpgList"
      "01000000 10000000 01000000");      //   service 1, frequency 16, one entry
  const std::vector<BYTE> level = HexBytes("0180 01000000 10000000 01000000");  // a list again
  for (int i = 1; i < depth; ++i) bytes.insert(bytes.end(), level.begin(), level.end());
  const std::vector<BYTE> last = HexBytes("0180 01000000 10000000 00000000");  // the last holds nothing
  bytes.insert(bytes.end(), last.begin(), last.end());
  return bytes;
}

TEST(EpgCacheTest, ListsNestedPastTheLimitAreDamageNotAStackOverflow) {
  // A depth of 100 is already past the limit. At 60000 the file has 840,034 bytes, and a reader
  // that recursed once per level without a limit could use up its stack.
  for (int depth : {100, 60000}) {
    epg_test::TempFolder folder;
    epg_test::WriteFileBytes(folder.path() / "epg.dat", NestedListCache(depth));
    EpgLists lists;
    const StoredFileLoad result = LoadEpgCache(folder.File("epg.dat"), lists);
    EXPECT_EQ(result.status, StoredFileLoad::damaged) << depth;
    EXPECT_EQ(result.setAsidePath, folder.File("epg.dat.damaged")) << depth;
  }
}

TEST(EpgCacheTest, FifoOrDeviceInPlaceOfTheCacheIsLeftAlone) {
  epg_test::TempFolder folder;
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a load that
  // simply opened the path would hang.
  ASSERT_EQ(::mkfifo((folder.path() / "epg.dat").c_str(), 0600), 0);
  EpgLists lists;
  EXPECT_EQ(LoadEpgCache(folder.File("epg.dat"), lists).status, StoredFileLoad::damaged);
  EXPECT_TRUE(lists.empty());

  epg_test::TempFolder other;
  // This device delivers zeros without end, so reading it to the end of the file would not finish.
  // The link must still be in place afterwards, not renamed like a damaged file.
  fs::create_symlink("/dev/zero", other.path() / "epg.dat");
  EXPECT_EQ(LoadEpgCache(other.File("epg.dat"), lists).status, StoredFileLoad::damaged);
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(fs::is_symlink(other.path() / "epg.dat"));
}

}  // namespace
