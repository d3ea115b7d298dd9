// Entries of recordings still being written: stored at the start, followed as files are added,
// completed at the end, and mended at the next start when the player was killed meanwhile.
#include <gtest/gtest.h>

#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/hex_bytes.h"
#include "player/data/rec_catalogue.h"
#include "player/data/tests/test_epg_support.h"

namespace {

namespace fs = std::filesystem;
using epg_test::ReadFileBytes;

constexpr LONGLONG kStart = 1700000000;

class RecUnderwayTest : public ::testing::Test {
 protected:
  CString Catalogue() const { return folder_.File("RecVideo.dat"); }
  fs::path CataloguePath() const { return folder_.path() / "RecVideo.dat"; }
  CString FilePath(const std::string& name) const { return CString((folder_.path() / name).string().c_str()); }

  // A recording of 30 planned minutes whose files lie in the test's folder.
  CRecProgInfo Recording(const std::string& title, const std::vector<std::string>& files) const {
    CRecProgInfo record;
    record.title = title.c_str();
    record.channel = u"12-1";
    record.start = CTime(kStart);
    record.end = CTime(kStart + 1800);
    record.inputType = 1;
    record.formatCode = 3;
    for (const std::string& file : files) record.files.emplace_back(FilePath(file).GetString(), true);
    return record;
  }

  // A file of `bytes` bytes last changed `minutes` after the recordings' start.
  void MakeFile(const std::string& name, size_t bytes, int minutes) const {
    const fs::path path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'G');
    const time_t changed = static_cast<time_t>(kStart + 60 * minutes);
    const utimbuf times{changed, changed};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }

  RecProgInfoList Read() const {
    RecProgInfoList records;
    EXPECT_EQ(ReadRecCatalogue(Catalogue(), records).status, StoredFileLoad::whole);
    return records;
  }

  epg_test::TempFolder folder_;
};

TEST_F(RecUnderwayTest, AnUnderwayEntryKeepsTheStoredFormatAndFollowsTheRecordingToItsEnd) {
  CRecProgInfo record = Recording("news", {"news.ts"});
  ASSERT_TRUE(StoreUnderwayRecording(Catalogue(), record));
  // Byte for byte the stored form of the record, with 4 in the status field: format code 3,
  // status 4, fifth number 0, input type 1, program number 0, one file.
  CRecProgInfo marked = record;
  marked.status = CRecProgInfo::underway;
  const std::vector<BYTE> bytes = ReadFileBytes(CataloguePath());
  EXPECT_EQ(bytes, epg_test::StoreObject(&marked));
  const std::vector<BYTE> numbers = HexBytes("03000000 04000000 00000000 01000000 00000000 01000000");
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), numbers.begin(), numbers.end()), bytes.end());

  // Another recording finished meanwhile; this one goes on in a second file, under one entry.
  const CRecProgInfo other = Recording("film", {"film.ts"});
  ASSERT_TRUE(AppendRecProgInfo(Catalogue(), other));
  record.files.emplace_back(FilePath("news-1.ts").GetString(), true);
  ASSERT_TRUE(StoreUnderwayRecording(Catalogue(), record));
  RecProgInfoList records = Read();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->status, CRecProgInfo::underway);
  EXPECT_EQ(records[0]->files.size(), 2u);

  // The end takes the entry's place with the record's own values.
  record.end = CTime(kStart + 600);
  record.status = CRecProgInfo::stoppedEarly;
  ASSERT_TRUE(CompleteRecording(Catalogue(), record));
  records = Read();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0]->IsSameRecording(record));
  EXPECT_EQ(records[0]->status, CRecProgInfo::stoppedEarly);
  EXPECT_TRUE(records[1]->IsSameRecording(other));
}

TEST_F(RecUnderwayTest, AnEndWithoutItsUnderwayEntryIsAppendedOnlyWhileAFileIsLeft) {
  ASSERT_NO_FATAL_FAILURE(MakeFile("kept.ts", 188, 5));
  // No entry was stored at the start (the catalogue could not be written then).
  ASSERT_TRUE(CompleteRecording(Catalogue(), Recording("kept", {"kept.ts"})));
  // The viewer deleted the entry and its files while it recorded: it does not come back.
  EXPECT_FALSE(CompleteRecording(Catalogue(), Recording("deleted", {"deleted.ts"})));
  RecProgInfoList records = Read();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->title, u"kept");
}

TEST_F(RecUnderwayTest, EntriesLeftUnderwayAreCompletedFromTheirFilesAtTheNextStart) {
  struct File {
    std::string name;
    size_t bytes;
    int minutes;  // last change after the start
    bool present;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    CString text3;
    LONG number5;
    bool listed;
    LONG status;
    int endMinutes;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"killed after 12 minutes", {{"a.ts", 4096, 12, true}}, u"", 0, true, CRecProgInfo::stoppedEarly, 12, {"a.ts"}},
      {"killed in its second file",
       {{"b.ts", 4096, 20, true}, {"b-1.ts", 188, 25, true}},
       u"",
       0,
       true,
       CRecProgInfo::stoppedEarly,
       25,
       {"b.ts", "b-1.ts"}},
      {"killed as its second file began", {{"c.ts", 4096, 20, true}, {"c-1.ts", 0, 21, true}}, u"", 0, true,
       CRecProgInfo::stoppedEarly, 20, {"c.ts"}},
      {"a vanished second file", {{"d.ts", 4096, 9, true}, {"d-1.ts", 0, 0, false}}, u"", 0, true,
       CRecProgInfo::stoppedEarly, 9, {"d.ts"}},
      {"killed before a byte was written", {{"e.ts", 0, 0, true}}, u"", 0, false, 0, 0, {}},
      {"files gone", {{"f.ts", 0, 0, false}}, u"", 0, false, 0, 0, {}},
      {"manual, past its planned end", {{"g.ts", 4096, 31, true}}, u"", 0, true, CRecProgInfo::recording, 31, {"g.ts"}},
      {"one-time schedule, to its end", {{"h.ts", 4096, 30, true}}, u"sched", 0, true, 1, 30, {"h.ts"}},
      {"repeating schedule, to its end", {{"i.ts", 4096, 30, true}}, u"daily", 1, true, 2, 30, {"i.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(CataloguePath());
    std::vector<std::string> names;
    for (const File& file : c.files) {
      names.push_back(file.name);
      if (file.present) ASSERT_NO_FATAL_FAILURE(MakeFile(file.name, file.bytes, file.minutes));
    }
    // A finished recording with an empty file, and the user's own empty file: neither is touched.
    ASSERT_NO_FATAL_FAILURE(MakeFile("finished.ts", 0, 1));
    ASSERT_NO_FATAL_FAILURE(MakeFile("users.ts", 0, 1));
    const CRecProgInfo finished = Recording("finished", {"finished.ts"});
    ASSERT_TRUE(AppendRecProgInfo(Catalogue(), finished));
    CRecProgInfo record = Recording(c.name, names);
    record.text3 = c.text3;
    record.number5 = c.number5;
    ASSERT_TRUE(StoreUnderwayRecording(Catalogue(), record));

    EXPECT_EQ(MendUnderwayRecordings(Catalogue()), 1);
    RecProgInfoList records = Read();
    ASSERT_EQ(records.size(), c.listed ? 2u : 1u);
    EXPECT_TRUE(records[0]->IsSameRecording(finished));
    if (c.listed) {
      const CRecProgInfo& mended = *records[1];
      EXPECT_EQ(mended.title, CString(c.name));
      EXPECT_EQ(mended.status, c.status);
      EXPECT_EQ(mended.end.GetTime(), kStart + 60 * c.endMinutes);
      std::vector<std::string> kept;
      for (const CRecFileState& file : mended.files) kept.push_back(fs::path(file.path.ToUtf8()).filename().string());
      EXPECT_EQ(kept, c.kept);
    }
    for (const File& file : c.files) {
      const bool left = std::find(c.kept.begin(), c.kept.end(), file.name) != c.kept.end();
      EXPECT_EQ(fs::exists(folder_.path() / file.name), left) << file.name;
    }
    EXPECT_TRUE(fs::exists(folder_.path() / "finished.ts"));
    EXPECT_TRUE(fs::exists(folder_.path() / "users.ts"));
    // Mended once: a second start finds nothing to do.
    EXPECT_EQ(MendUnderwayRecordings(Catalogue()), 0);
  }
}

}  // namespace
