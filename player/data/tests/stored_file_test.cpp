// Replacing a stored file whole and setting a damaged one aside.
#include <gtest/gtest.h>

#include <atomic>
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
