// The catalogue files: one archive per append, one archive per rewrite, and damaged catalogues.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/data/rec_catalogue.h"
#include "player/data/tests/test_epg_support.h"

namespace {

namespace fs = std::filesystem;
using epg_test::ReadFileBytes;

// Title and start are enough to tell the records apart: the file path is built from the title, so
// "first" gives /rec/first.ts, and the end is set 1800 seconds after the start. The remaining
// values are the same for all.
CRecProgInfo Recording(const char* title, LONGLONG start) {
  CRecProgInfo record;
  record.title = title;
  record.channel = u"12-1";
  record.start = CTime(start);
  record.end = CTime(start + 1800);
  record.inputType = 1;
  record.formatCode = 3;
  record.files.emplace_back((std::string("/rec/") + title + ".ts").c_str(), true);
  return record;
}

// A catalogue has no header or record count around its objects, so the byte images of single
// objects laid end to end are the whole expected file.
std::vector<BYTE> Concatenate(const std::vector<std::vector<BYTE>>& parts) {
  std::vector<BYTE> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::u16string> Titles(const RecProgInfoList& records) {
  std::vector<std::u16string> titles;
  for (const auto& record : records) titles.emplace_back(record->title.GetString());
  return titles;
}

class RecCatalogueTest : public ::testing::Test {
 protected:
  CString Catalogue() const { return folder_.File("RecVideo.dat"); }
  fs::path CataloguePath() const { return folder_.path() / "RecVideo.dat"; }

  // gtest builds a new fixture object for each test, so no test sees another one's catalogue.
  epg_test::TempFolder folder_;
  // The three starts lie 3600 seconds apart and each recording lasts 1800, so the records never
  // overlap and no two count as the same recording.
  const CRecProgInfo first_ = Recording("first", 1700000000);
  const CRecProgInfo second_ = Recording("second", 1700003600);
  const CRecProgInfo third_ = Recording("third", 1700007200);
};

TEST_F(RecCatalogueTest, EachAppendWritesItsOwnArchiveAndOneArchiveReadsThemAll) {
  for (const CRecProgInfo* record : {&first_, &second_, &third_}) ASSERT_TRUE(AppendRecProgInfo(Catalogue(), *record));
  // Every appended record starts with the full class tag.
  const std::vector<BYTE> expected = Concatenate(
      {epg_test::StoreObject(&first_), epg_test::StoreObject(&second_), epg_test::StoreObject(&third_)});
  EXPECT_EQ(ReadFileBytes(CataloguePath()), expected);
  // The 18 bytes are the new-class mark FFFF, schema 1, the name length 12 (0C00, low byte first)
  // and the twelve ASCII letters of CRecProgInfo.
  const std::vector<BYTE> tag = HexBytes("FFFF 0100 0C00 43526563 50726F67 496E666F");
  EXPECT_TRUE(std::equal(tag.begin(), tag.end(), expected.begin()));

  RecProgInfoList records;
  // The reader uses a single archive over three that were written separately, so it has to accept
  // a full class tag again after it already knows the class.
  EXPECT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::whole);
  EXPECT_EQ(Titles(records), (std::vector<std::u16string>{u"first", u"second", u"third"}));
  EXPECT_TRUE(records[2]->IsSameRecording(third_));
}

TEST_F(RecCatalogueTest, RewriteUsesOneArchiveWithClassBackReferences) {
  for (const CRecProgInfo* record : {&first_, &second_, &third_}) ASSERT_TRUE(AppendRecProgInfo(Catalogue(), *record));
  RecProgInfoList records;
  ASSERT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::whole);
  // Index 1 is "second", which leaves first and third. The removal is in memory only until the
  // rewrite below.
  records.erase(records.begin() + 1);  // the user deletes the second recording
  ASSERT_TRUE(RewriteRecCatalogue(Catalogue(), records));

  std::vector<BYTE> firstAlone = epg_test::StoreObject(&first_);
  std::vector<BYTE> thirdAlone = epg_test::StoreObject(&third_);
  // In one archive the second record names its class by the back-reference 0x8001.
  std::vector<BYTE> thirdReferenced = HexBytes("0180");
  // Skipping 18 bytes drops the full class tag (2 + 2 + 2 + 12) of the record stored alone. The
  // two bytes 01 80, which read as 0x8001 low byte first, take its place, and the body follows
  // unchanged.
  thirdReferenced.insert(thirdReferenced.end(), thirdAlone.begin() + 18, thirdAlone.end());
  EXPECT_EQ(ReadFileBytes(CataloguePath()), Concatenate({firstAlone, thirdReferenced}));

  // A later append adds a full class tag again; one archive still reads all three.
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), second_));
  RecProgInfoList reread;
  EXPECT_EQ(ReadRecCatalogue(Catalogue(), reread).status, StoredFileLoad::whole);
  // The order is that of the file, not of the start times: "second" starts before "third" but was
  // appended later.
  EXPECT_EQ(Titles(reread), (std::vector<std::u16string>{u"first", u"third", u"second"}));
  // The rewrite must leave no helper file behind, and nothing was damaged, so nothing may be set
  // aside either.
  EXPECT_EQ(epg_test::FolderNames(folder_.path()), std::vector<std::string>{"RecVideo.dat"});
}

TEST_F(RecCatalogueTest, MissingCatalogueReadsEmpty) {
  RecProgInfoList records;
  // A catalogue that does not exist yet is a status of its own, apart from damage, and yields an
  // empty list.
  EXPECT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::missing);
  EXPECT_TRUE(records.empty());
}

TEST_F(RecCatalogueTest, DamagedCatalogueKeepsEarlierRecordsAndIsBackedUpWhole) {
  struct Case {
    const char* name;
    // The class tag takes 18 bytes, so 40 leaves 22 bytes of the body: 14 for the title "third"
    // and 8 that end within the channel text. With 3 even the tag is incomplete, and with 0 only
    // the garbage follows the second record.
    size_t keep;  // bytes of the third record left
    std::vector<BYTE> garbage;
  };
  const Case cases[] = {
      {"cut inside the third record", 40, {}},
      {"cut inside the third record's tag", 3, {}},
      {"zeros after the second record", 0, {0, 0, 0, 0}},
      {"an unknown class after the second record", 0, HexBytes("FFFF 0100 0300 414243")},
  };
  for (const Case& c : cases) {
    // Each case expects exactly the name RecVideo.dat.damaged, so the file set aside by the case
    // before has to go first.
    fs::remove_all(folder_.path());
    fs::create_directories(folder_.path());
    std::vector<BYTE> third = epg_test::StoreObject(&third_);
    third.resize(c.keep);
    third.insert(third.end(), c.garbage.begin(), c.garbage.end());
    const std::vector<BYTE> damaged =
        Concatenate({epg_test::StoreObject(&first_), epg_test::StoreObject(&second_), third});
    epg_test::WriteFileBytes(CataloguePath(), damaged);

    RecProgInfoList records;
    // Reading is not passive here: on damage it also moves the bad file aside and writes the
    // readable records back, which the checks below rely on.
    StoredFileLoad result = ReadRecCatalogue(Catalogue(), records);
    EXPECT_EQ(result.status, StoredFileLoad::damaged) << c.name;
    EXPECT_EQ(Titles(records), (std::vector<std::u16string>{u"first", u"second"})) << c.name;
    // The damaged file is kept byte for byte; the catalogue now holds what was read, so a new
    // recording appended after it stays readable.
    EXPECT_EQ(result.setAsidePath, folder_.File("RecVideo.dat.damaged")) << c.name;
    EXPECT_EQ(ReadFileBytes(folder_.path() / "RecVideo.dat.damaged"), damaged) << c.name;
    ASSERT_TRUE(AppendRecProgInfo(Catalogue(), third_)) << c.name;
    RecProgInfoList reread;
    // The status is whole this time, so one damage is reported by one read and not again by later
    // ones.
    EXPECT_EQ(ReadRecCatalogue(Catalogue(), reread).status, StoredFileLoad::whole) << c.name;
    EXPECT_EQ(Titles(reread), (std::vector<std::u16string>{u"first", u"second", u"third"})) << c.name;
  }
}

TEST_F(RecCatalogueTest, RewriteSetsADamagedCatalogueAsideInsteadOfOverwritingIt) {
  // The catalogue was read whole, then damaged on disk before the user deleted a recording.
  for (const CRecProgInfo* record : {&first_, &second_}) ASSERT_TRUE(AppendRecProgInfo(Catalogue(), *record));
  RecProgInfoList records;
  ASSERT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::whole);
  std::vector<BYTE> bytes = ReadFileBytes(CataloguePath());
  // The last four bytes of a record are the state of its last file. Cutting five also takes half
  // of the path's last two-byte character, so the second record can no longer be read.
  bytes.resize(bytes.size() - 5);
  epg_test::WriteFileBytes(CataloguePath(), bytes);

  // The list still comes from the read before the damage, so after this it holds just "first",
  // whatever the disk now contains.
  records.pop_back();
  // The rewrite has to look at the old file before replacing it: it succeeds, yet the damaged
  // bytes must survive under the other name.
  ASSERT_TRUE(RewriteRecCatalogue(Catalogue(), records));
  EXPECT_EQ(ReadFileBytes(folder_.path() / "RecVideo.dat.damaged"), bytes);
  RecProgInfoList reread;
  EXPECT_EQ(ReadRecCatalogue(Catalogue(), reread).status, StoredFileLoad::whole);
  EXPECT_EQ(Titles(reread), (std::vector<std::u16string>{u"first"}));
}

// A crash in the middle of an append leaves half a record; the next recording is still found.
TEST_F(RecCatalogueTest, AppendAfterAHalfWrittenRecordStaysReadable) {
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), first_));
  std::vector<BYTE> second = epg_test::StoreObject(&second_);
  // Half the length keeps the class tag and part of the body, as a write that stopped midway
  // would.
  second.resize(second.size() / 2);
  const std::vector<BYTE> damaged = Concatenate({ReadFileBytes(CataloguePath()), second});
  epg_test::WriteFileBytes(CataloguePath(), damaged);

  // The append must notice the broken tail before it writes. If it simply added the third record
  // behind it, a reader would take the new bytes for the rest of the second record.
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), third_));
  RecProgInfoList records;
  // The repair was done by the append, so this read finds nothing wrong, and the half record is
  // left only in the file set aside.
  EXPECT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::whole);
  EXPECT_EQ(Titles(records), (std::vector<std::u16string>{u"first", u"third"}));
  EXPECT_EQ(ReadFileBytes(folder_.path() / "RecVideo.dat.damaged"), damaged);
}

TEST_F(RecCatalogueTest, AppendToAFolderThatIsMissingFails) {
  // An append creates a missing catalogue, as the other tests use it, but not a missing folder; it
  // then reports false.
  EXPECT_FALSE(AppendRecProgInfo(folder_.File("missing/RecAudio.dat"), first_));
}

TEST_F(RecCatalogueTest, FailedRewriteLeavesTheCatalogueAsItWas) {
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), first_));
  const std::vector<BYTE> before = ReadFileBytes(CataloguePath());
  RecProgInfoList records;
  // The new list holds another record than the file does, so even a partial replacement would show
  // in the byte comparison.
  records.push_back(std::make_unique<CRecProgInfo>(second_));
  {
    // 16 bytes is less than the 18 of the class tag alone, so not even one record fits. The inner
    // block ends this object's life before the checks that follow.
    epg_test::ScopedFileSizeLimit full(16);  // the new catalogue cannot be written whole
    EXPECT_FALSE(RewriteRecCatalogue(Catalogue(), records));
  }
  EXPECT_EQ(ReadFileBytes(CataloguePath()), before);
  // A failed rewrite also has to clean up whatever it had begun to write beside the catalogue.
  EXPECT_EQ(epg_test::FolderNames(folder_.path()), std::vector<std::string>{"RecVideo.dat"});
}

}  // namespace

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace {

// Titles "<writer>-<n>" for n below `count`.
void AppendMany(const CString& catalogue, int writer, int count) {
  for (int n = 0; n < count; ++n) {
    // Writers use the same start times, so the writer number in the title is what keeps their
    // records distinct: writer 2 begins with "2-0".
    const std::string title = std::to_string(writer) + "-" + std::to_string(n);
    AppendRecProgInfo(catalogue, Recording(title.c_str(), 1700000000 + n));
  }
}

// Every record each writer appended is there once, and nothing was set aside.
void ExpectEveryRecordKept(const epg_test::TempFolder& folder, const CString& catalogue, int writers, int count) {
  RecProgInfoList records;
  EXPECT_EQ(ReadRecCatalogue(catalogue, records).status, StoredFileLoad::whole);
  std::set<std::u16string> titles;
  for (const auto& record : records) titles.insert(record->title.GetString());
  // The two counts work together. With 3 writers of 60 records, 180 records and 180 different
  // titles mean that none was lost and none was stored twice.
  EXPECT_EQ(records.size(), static_cast<size_t>(writers * count));
  EXPECT_EQ(titles.size(), static_cast<size_t>(writers * count)) << "no record twice";
  EXPECT_EQ(epg_test::FolderNames(folder.path()), std::vector<std::string>{"RecVideo.dat"}) << "nothing set aside";
}

TEST_F(RecCatalogueTest, AppendsFromSeveralThreadsKeepEveryRecord) {
  constexpr int kWriters = 3;
  constexpr int kEach = 60;
  std::vector<std::thread> writers;
  // std::thread copies its arguments, so each writer has its own path and number after the
  // temporary string and the loop variable have changed.
  for (int w = 0; w < kWriters; ++w) writers.emplace_back(AppendMany, Catalogue(), w, kEach);
  // A reader meanwhile must never take a record being written for damage.
  for (int i = 0; i < 20; ++i) {
    RecProgInfoList records;
    // Missing is accepted as well as whole, because the first reads may come before any writer has
    // created the file. A false finding of damage would also set the file aside and fail the final
    // folder check.
    EXPECT_NE(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::damaged);
  }
  // All writers must be finished before the records are counted, and destroying a thread that was
  // not joined would end the program.
  for (std::thread& writer : writers) writer.join();
  ExpectEveryRecordKept(folder_, Catalogue(), kWriters, kEach);
}

// A lock held only within one process would pass the thread test above but not this one, where the
// writers share nothing but the file.
TEST_F(RecCatalogueTest, AppendsFromSeveralProcessesKeepEveryRecord) {
  constexpr int kWriters = 2;
  constexpr int kEach = 80;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither destroys its copy of the fixture, whose folder
    // the parent still uses, nor runs on into the remaining tests.
    if (child == 0) {
      AppendMany(Catalogue(), w, kEach);
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit code means something only if the child ended by
    // itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectEveryRecordKept(folder_, Catalogue(), kWriters, kEach);
}

TEST_F(RecCatalogueTest, FifoOrDeviceInPlaceOfTheCatalogueNeitherHangsNorGrows) {
  // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does, so
  // a plain open would hang the test.
  ASSERT_EQ(::mkfifo(CataloguePath().c_str(), 0600), 0);
  RecProgInfoList records;
  EXPECT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::damaged);
  EXPECT_FALSE(AppendRecProgInfo(Catalogue(), first_));
  const fs::path audio = folder_.path() / "RecAudio.dat";
  // /dev/zero never reports an end of file, so a reader that loads until the end would grow
  // without limit.
  fs::create_symlink("/dev/zero", audio);
  EXPECT_EQ(ReadRecCatalogue(folder_.File("RecAudio.dat"), records).status, StoredFileLoad::damaged);
  EXPECT_TRUE(records.empty());
  // is_symlink looks at the link itself, so this shows that the link was not renamed or replaced
  // by a regular file.
  EXPECT_TRUE(fs::is_symlink(audio)) << "not ours to move";
}

}  // namespace

#include <condition_variable>
#include <mutex>

namespace {

// Replaces the record that is the same recording as `record` by it.
bool ReplaceSame(RecProgInfoList& records, const CRecProgInfo& record) {
  // Only the first match is replaced. The result serves as the answer to UpdateRecCatalogue: false
  // means that the edit is declined and the file stays as it is.
  for (auto& stored : records) {
    // The comparison ignores file states and tolerates a shorter file list, so a record edited in
    // those ways still finds its stored form.
    if (stored->IsSameRecording(record)) {
      *stored = record;
      return true;
    }
  }
  return false;
}

TEST_F(RecCatalogueTest, UpdateReplacesOneOfManyRecordsAndKeepsTheRestByteForByte) {
  constexpr int kCount = 10000;
  RecProgInfoList records;
  for (int n = 0; n < kCount; ++n) {
    // Starts are a minute apart and titles are the numbers, so each record matches only itself:
    // number 6789 starts at 1700000000 + 407340.
    records.push_back(std::make_unique<CRecProgInfo>(Recording(std::to_string(n).c_str(), 1700000000 + 60 * n)));
  }
  ASSERT_TRUE(RewriteRecCatalogue(Catalogue(), records));

  // The user removed a file of recording 6789 that did not start: its file list shrinks.
  CRecProgInfo changed = *records[6789];
  // The record becomes shorter, so all records behind it move forward in the file; an edit in
  // place would not be enough.
  changed.files.clear();
  ASSERT_TRUE(UpdateRecCatalogue(Catalogue(), [&](RecProgInfoList& held) { return ReplaceSame(held, changed); }));

  *records[6789] = changed;
  // A full rewrite of the same list gives the reference, so the update must yield the same bytes,
  // class back-references included.
  const CString expected = folder_.File("expected.dat");
  ASSERT_TRUE(RewriteRecCatalogue(expected, records));
  EXPECT_EQ(ReadFileBytes(CataloguePath()), ReadFileBytes(folder_.path() / "expected.dat"));
  RecProgInfoList reread;
  ASSERT_EQ(ReadRecCatalogue(Catalogue(), reread).status, StoredFileLoad::whole);
  ASSERT_EQ(reread.size(), static_cast<size_t>(kCount));
  EXPECT_TRUE(reread[6789]->files.empty());
  // The neighbour right behind the shortened record is the first to suffer if the bytes after it
  // were moved wrongly.
  EXPECT_EQ(reread[6790]->files.size(), 1u);
}

TEST_F(RecCatalogueTest, UpdateOfADamagedCatalogueSetsItAsideAndKeepsWhatWasRead) {
  // The middle record names a class no catalogue holds; the third is whole behind it.
  const std::vector<BYTE> damaged = Concatenate(
      {epg_test::StoreObject(&first_), HexBytes("FFFF 0100 0300 414243"), epg_test::StoreObject(&third_)});
  epg_test::WriteFileBytes(CataloguePath(), damaged);

  CRecProgInfo changed = first_;
  // Only the state changes, which the same-recording rule does not look at, so the edit still
  // finds the stored record.
  changed.files[0].state = false;
  EXPECT_TRUE(UpdateRecCatalogue(Catalogue(), [&](RecProgInfoList& held) { return ReplaceSame(held, changed); }));
  // The damaged file is kept whole beside; the catalogue holds the edited record before the damage.
  EXPECT_EQ(ReadFileBytes(folder_.path() / "RecVideo.dat.damaged"), damaged);
  RecProgInfoList reread;
  ASSERT_EQ(ReadRecCatalogue(Catalogue(), reread).status, StoredFileLoad::whole);
  // Reading stops at the unknown class, so the third record is gone from the catalogue although
  // its bytes are intact; it remains in the file set aside.
  ASSERT_EQ(Titles(reread), std::vector<std::u16string>{u"first"});
  EXPECT_FALSE(reread[0]->files[0].state);
}

TEST_F(RecCatalogueTest, UpdateLeavesAMissingCatalogueOrADeclinedEditAlone) {
  // The callback would accept any edit, so the false comes from the missing file alone, and no
  // empty catalogue may be created.
  EXPECT_FALSE(UpdateRecCatalogue(Catalogue(), [](RecProgInfoList&) { return true; }));
  EXPECT_FALSE(fs::exists(CataloguePath()));
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), first_));
  const std::vector<BYTE> before = ReadFileBytes(CataloguePath());
  // The list is emptied before the edit is declined, which shows that changes to it reach the disk
  // only when the callback returns true.
  EXPECT_FALSE(UpdateRecCatalogue(Catalogue(), [](RecProgInfoList& held) {
    held.clear();
    return false;
  }));
  EXPECT_EQ(ReadFileBytes(CataloguePath()), before);
}

// A recording that ends while the user edits another one is appended after the update, not lost
// between its read and its write.
TEST_F(RecCatalogueTest, AppendFromAnotherThreadDuringAnUpdateIsKept) {
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), first_));
  std::mutex mutex;
  std::condition_variable changed;
  bool appending = false, appended = false;
  std::thread writer;
  CRecProgInfo edited = first_;
  edited.files[0].state = false;
  EXPECT_TRUE(UpdateRecCatalogue(Catalogue(), [&](RecProgInfoList& held) {
    // The thread starts inside the callback, when the update has read the catalogue but not yet
    // written it. That is the gap in which an unguarded append would be lost.
    writer = std::thread([&] {
      {
        // The inner block releases the mutex before the append. Held longer, it would deadlock:
        // the append waits for the update, and the update's callback waits for this mutex.
        std::lock_guard<std::mutex> guard(mutex);
        appending = true;
      }
      changed.notify_all();
      AppendRecProgInfo(Catalogue(), second_);
      std::lock_guard<std::mutex> guard(mutex);
      appended = true;
      changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(mutex);
    // The condition is checked before sleeping, so a notification sent before this wait is not
    // missed.
    changed.wait(guard, [&] { return appending; });
    // An append that did not wait for the lock would finish here and be overwritten below.
    changed.wait_for(guard, std::chrono::milliseconds(300), [&] { return appended; });
    // The mutex is held again after the timed wait, so reading the flag does not race with the
    // writer. A passing run always spends the full 300 milliseconds.
    EXPECT_FALSE(appended) << "the append must wait for the update";
    return ReplaceSame(held, edited);
  }));
  // Joining is possible only after the update has returned; within the callback it would wait for
  // an append that waits for the callback.
  writer.join();
  RecProgInfoList reread;
  ASSERT_EQ(ReadRecCatalogue(Catalogue(), reread).status, StoredFileLoad::whole);
  EXPECT_EQ(Titles(reread), (std::vector<std::u16string>{u"first", u"second"}));
  EXPECT_FALSE(reread[0]->files[0].state);
}

}  // namespace
