// Replacing a stored file whole and setting a damaged one aside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/data/stored_file.h"
#include "player/data/tests/test_epg_support.h"

namespace {

namespace fs = std::filesystem;

// Writers of one file at once each put a whole file in place: none fills another's temporary
// file, so the file holds exactly one writer's bytes and every call succeeds.
TEST(StoredFileTest, ConcurrentWritersOfOneFileEachReplaceItWhole) {
  epg_test::TempFolder folder;
  const CString path = folder.File("RecVideo.dat");
  // Well above the archive's buffer, so the writes of two writers interleave.
  const std::vector<std::vector<BYTE>> contents = {std::vector<BYTE>(300 * 1024, 0xAA),
                                                   std::vector<BYTE>(200 * 1024, 0x55)};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (const std::vector<BYTE>& content : contents) {
    writers.emplace_back([&] {
      for (int round = 0; round < 40; ++round) {
        const bool written = ReplaceFileWhole(
            path, [&](CArchive& ar) { ar.Write(content.data(), static_cast<UINT>(content.size())); }, u"StoredFileTest");
        if (!written) ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  const std::vector<BYTE> stored = epg_test::ReadFileBytes(folder.path() / "RecVideo.dat");
  EXPECT_TRUE(stored == contents[0] || stored == contents[1]) << "a file of " << stored.size() << " mixed bytes";
  EXPECT_EQ(epg_test::FolderNames(folder.path()), std::vector<std::string>{"RecVideo.dat"});
}

TEST(StoredFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  epg_test::TempFolder folder;
  const std::vector<BYTE> old = HexBytes("01020304");
  epg_test::WriteFileBytes(folder.path() / "epg.dat", old);
  const std::vector<BYTE> half(1000, 0x11);
  EXPECT_FALSE(ReplaceFileWhole(
      folder.File("epg.dat"),
      [&](CArchive& ar) {
        ar.Write(half.data(), static_cast<UINT>(half.size()));
        throw CArchiveException(CArchiveException::genericException);
      },
      u"StoredFileTest"));
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "epg.dat"), old);
  EXPECT_EQ(epg_test::FolderNames(folder.path()), std::vector<std::string>{"epg.dat"});
}

// Names already taken are passed over, never replaced; the base of the new name may differ
// from the path.
TEST(StoredFileTest, SetAsideTakesTheFirstFreeNameAndReplacesNothing) {
  epg_test::TempFolder folder;
  epg_test::WriteFileBytes(folder.path() / "PI_1.damaged", {1});
  epg_test::WriteFileBytes(folder.path() / "PI_1.damaged.2", {2});
  epg_test::WriteFileBytes(folder.path() / "PI_1.xml", {3});
  EXPECT_EQ(SetDamagedFileAside(folder.File("PI_1.xml"), folder.File("PI_1")), folder.File("PI_1.damaged.3"));
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "PI_1.damaged"), std::vector<BYTE>{1});
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "PI_1.damaged.2"), std::vector<BYTE>{2});
  EXPECT_EQ(epg_test::ReadFileBytes(folder.path() / "PI_1.damaged.3"), std::vector<BYTE>{3});
  EXPECT_FALSE(fs::exists(folder.path() / "PI_1.xml"));
  // A missing file cannot be set aside.
  EXPECT_TRUE(SetDamagedFileAside(folder.File("PI_1.xml")).IsEmpty());
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "player/data/channel_group.h"
#include "player/data/epg_cache.h"
#include "player/data/rec_catalogue.h"
#include "player/data/satellite_info.h"

namespace {

// The id of a process that ran and has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string Leftover(const std::string& name, pid_t process, int number) {
  return name + ".tmp" + std::to_string(process) + "-" + std::to_string(number);
}

TEST(StoredFileTest, LeftoversOfEndedProcessesAreRemovedAndNothingElse) {
  epg_test::TempFolder folder;
  const pid_t ended = EndedProcess();
  const std::vector<std::string> removed = {Leftover("epg.dat", ended, 0), Leftover("PI_1_5.xml", ended, 12)};
  const std::vector<std::string> kept = {
      Leftover("epg.dat", ::getpid(), 1),   // this process may be writing it
      Leftover("epg.dat", ::getppid(), 2),  // so may a running one
      "epg.dat", "notes.tmp", "a.tmpx-1", "b.tmp12-", "c.tmp-3", "PI_2_5.xml"};
  for (const std::string& name : removed) epg_test::WriteFileBytes(folder.path() / name, {1});
  for (const std::string& name : kept) epg_test::WriteFileBytes(folder.path() / name, {1});
  // Named as leftovers of the ended process, but no plain file: a link, a FIFO, a folder.
  const std::vector<std::string> special = {Leftover("link", ended, 0), Leftover("fifo", ended, 0),
                                            Leftover("folder", ended, 0)};
  std::filesystem::create_symlink(folder.path() / "epg.dat", folder.path() / special[0]);
  ASSERT_EQ(::mkfifo((folder.path() / special[1]).c_str(), 0600), 0);
  std::filesystem::create_directory(folder.path() / special[2]);
  EXPECT_EQ(RemoveSaveLeftovers(folder.File("")), 2);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), special.begin(), special.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(epg_test::FolderNames(folder.path()), expected);
}

// Each store clears what interrupted saves of its files left when it is opened.
TEST(StoredFileTest, EveryStoreRemovesItsLeftoversWhenOpened) {
  const pid_t ended = EndedProcess();
  const struct {
    const char* name;
    std::string leftover;
    std::function<void(const CString& folder)> open;
  } stores[] = {
      {"guide cache", Leftover("epg.dat", ended, 0),
       [](const CString& folder) {
         EpgLists lists;
         LoadEpgCache(folder + u"epg.dat", lists);
       }},
      {"recording catalogue", Leftover("RecVideo.dat", ended, 3),
       [](const CString& folder) {
         RecProgInfoList records;
         ReadRecCatalogue(folder + u"RecVideo.dat", records);
       }},
      {"satellite folder", Leftover("Astra 19.2E.xml", ended, 1),
       [](const CString& folder) {
         CObList* list = CSatelliteInfo::LoadFolder(folder);
         for (POSITION pos = list->GetHeadPosition(); pos;) delete list->GetNext(pos);
         delete list;
       }},
      {"channel groups", Leftover("groups.xml", ended, 4),
       [](const CString& folder) { delete CProgramGroup::Load(folder + u"groups.xml"); }},
  };
  for (const auto& store : stores) {
    epg_test::TempFolder folder;
    epg_test::WriteFileBytes(folder.path() / store.leftover, {1, 2, 3});
    store.open(folder.File(""));
    EXPECT_TRUE(epg_test::FolderNames(folder.path()).empty()) << store.name;
  }
}

}  // namespace
