// Rating region tables: built-in tables, live tables from the PSIP writer, RRT.dat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "graph/psi/guide/tests/guide_test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

// Gives the first section of the writer's named output, or empty Bytes when there is none, so a
// test that depends on real data must check for emptiness before it pushes the result.
Bytes WriterRrt(const std::string& name) {
  const auto& sections = WriterSections(name);
  return sections.empty() ? Bytes{} : sections.front();
}

// Each test works in a folder named after itself, so an RRT.dat written by one test can't be
// loaded by another. The guide is declared after the host and is therefore destroyed first, while
// the host it was made with still exists.
class RrtTables : public ::testing::Test {
 protected:
  // Nothing is loaded here: a test calls LoadRRT itself, which lets it put a prepared RRT.dat in
  // place first. The storage path must be set before that call. The window handle is an arbitrary
  // number, which serves because the host only has to record the posts.
  void SetUp() override {
    folder = MakeProcessHome("rrt-tables") / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    file = folder / "RRT.dat";
    host.networkType = 1;
    host.rrtPath = Utf8ToUtf16(file.string());
    guide = MakeComObject<CDTVGuide>(host);
    guide->SetNotifyRRTChange(reinterpret_cast<HWND>(0x1234), 0x8001);
  }
  // EXPECT is used because ASSERT needs a function that returns void; after a failure the test
  // goes on with whatever the table holds.
  RRTTable Table(LONG index) {
    RRTTable t;
    EXPECT_EQ(guide->GetRRT(index, &t), S_OK);
    return t;
  }
  // Plays one poll by hand. The reset drops sections from earlier calls, so the guide can only
  // find the one pushed here on the ATSC base PID 0x1FFB, and calling the timer handler directly
  // avoids waiting for the 5000 ms period.
  void Live(const Bytes& section) {
    host.collector->Collector().Reset();
    host.Push(0x1FFB, section);
    guide->OnRRTTimer();
  }
  // Binary mode keeps CR LF pairs as they are on disk, which the size checks below depend on. A
  // missing file reads as an empty string.
  std::string FileBytes() {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder, file;
  FakeGuideHost host;
  ComPtr<CDTVGuide> guide;
};

struct BuiltInDimension {
  const char16_t* name;
  BYTE graduated;
  std::vector<std::pair<std::u16string, std::u16string>> values;
};

// The folder holds no RRT.dat here, so both tables must come from the built-in set.
TEST_F(RrtTables, BuiltInTablesAtFirstPreview) {
  ASSERT_TRUE(guide->LoadRRT());
  LONG count = 0;
  ASSERT_EQ(guide->GetRRTCount(&count), S_OK);
  ASSERT_EQ(count, 2);
  // Order is part of the contract, because a raw rating names its dimension and value by index:
  // {0, 3} is TV-PG and {7, 4} is PG-13. Value 0 of each U.S. dimension is an empty entry.
  const std::vector<BuiltInDimension> us = {
      {u"EntireAudience", 1, {{u"", u""}, {u"None", u"None"}, {u"TV-G", u"TV-G"}, {u"TV-PG", u"TV-PG"},
                              {u"TV-14", u"TV-14"}, {u"TV-MA", u"TV-MA"}}},
      {u"Dialogue", 0, {{u"", u""}, {u"D", u"D"}}},
      {u"Language", 0, {{u"", u""}, {u"L", u"L"}}},
      {u"Sex", 0, {{u"", u""}, {u"S", u"S"}}},
      {u"Violence", 0, {{u"", u""}, {u"V", u"V"}}},
      {u"Children", 1, {{u"", u""}, {u"TV-Y", u"TV-Y"}, {u"TV-Y7", u"TV-Y7"}}},
      {u"FantasyViolence", 0, {{u"", u""}, {u"FV", u"FV"}}},
      {u"MPAA", 0, {{u"", u""}, {u"N/A", u"MPAARatingNotApplicable"}, {u"G", u"SuitableforAllAges"},
                    {u"PG", u"ParentalGuidanceSuggested"}, {u"PG-13", u"ParentsStronglyCautioned"},
                    {u"R", u"Restricted,Under17MustBeAccompaniedByAdult"}, {u"NC-17", u"NoOne17AndUnderAdmitted"},
                    {u"X", u"NoOne17AndUnderAdmitted"}, {u"NR", u"NotRatedByMPAA"}}},
  };
  // Unlike the U.S. table, value 0 is a real rating here, "E" for Exempt.
  const std::vector<BuiltInDimension> canada = {
      {u"Cdn. English Ratings", 1, {{u"E", u"Exempt"}, {u"C", u"Children"}, {u"C8+", u"8+"}, {u"G", u"General"},
                                    {u"PG", u"PG"}, {u"14+", u"14+"}, {u"18+", u"18+"}}},
      {u"Cdn. French Ratings", 1, {{u"E", u"Exempt"}, {u"G", u"For all"}, {u"8 ans+", u"8+"}, {u"13 ans+", u"13+"},
                                   {u"16 ans+", u"16+"}, {u"18 ans+", u"18+"}}},
  };
  struct Want {
    BYTE region;
    const char16_t* name;
    const std::vector<BuiltInDimension>* dimensions;
  };
  for (Want w : {Want{1, u"U.S.(50 States+Possessions)", &us}, Want{2, u"Canada", &canada}}) {
    RRTTable t;
    ASSERT_EQ(guide->GetRRTByRegion(w.region, &t), S_OK);
    EXPECT_EQ(t.VersionNumber, 0);
    EXPECT_EQ(Wide(t.RegionName), w.name);
    ASSERT_EQ(t.DimensionCount, static_cast<LONG>(w.dimensions->size()));
    for (size_t k = 0; k < w.dimensions->size(); ++k) {
      const auto& d = (*w.dimensions)[k];
      SCOPED_TRACE(Utf16ToUtf8(d.name));
      EXPECT_EQ(Wide(t.Dimensions[k].Name), d.name);
      EXPECT_EQ(t.Dimensions[k].GraduatedScale, d.graduated);
      ASSERT_EQ(t.Dimensions[k].ValueCount, static_cast<LONG>(d.values.size()));
      for (size_t j = 0; j < d.values.size(); ++j) {
        EXPECT_EQ(Wide(t.Dimensions[k].Values[j].Abbrev), d.values[j].first);
        EXPECT_EQ(Wide(t.Dimensions[k].Values[j].Text), d.values[j].second);
      }
    }
  }
  RRTTable t;
  // With two tables the valid indexes are 0 and 1, so 2 is the first one past the end. Regions 0
  // and 5 have no table at this point.
  EXPECT_EQ(guide->GetRRT(-1, &t), E_FAIL);
  EXPECT_EQ(guide->GetRRT(2, &t), E_FAIL);
  EXPECT_EQ(guide->GetRRTByRegion(0, &t), E_FAIL);
  EXPECT_EQ(guide->GetRRTByRegion(5, &t), E_FAIL);
  EXPECT_EQ(guide->GetRRT(0, nullptr), E_POINTER);
  EXPECT_EQ(guide->GetRRTCount(nullptr), E_POINTER);
  // One poll timer, however often the preview starts.
  guide->LoadRRT();
  EXPECT_EQ(host.timers, std::vector<UINT>{5000});
}

// A live table for a new region takes the index after the built-in ones, is announced to the
// window and is written to the file.
TEST_F(RrtTables, LiveRegionFiveIsAddedSavedAndReloaded) {
  guide->LoadRRT();
  Bytes v3 = WriterRrt("rrt 5 v3");
  ASSERT_FALSE(v3.empty());
  Live(v3);
  LONG count = 0;
  guide->GetRRTCount(&count);
  ASSERT_EQ(count, 3);
  RRTTable t = Table(2);
  EXPECT_EQ(t.RatingRegion, 5);
  EXPECT_EQ(t.VersionNumber, 3);
  EXPECT_EQ(Wide(t.Dimensions[0].Values[1].Text), u"Parental Guidance");
  ASSERT_EQ(host.posts.size(), 1u);
  EXPECT_EQ(host.posts[0].message, 0x8001u);

  // Newest region first, then Canada, then the United States; no newline in these records.
  std::string disk = FileBytes();
  ASSERT_EQ(disk.size(), 3 * sizeof(RRTRegionRecord));
  // The first byte of a record is its rating region, so these three bytes show the order of the
  // records.
  EXPECT_EQ(disk[0], 5);
  EXPECT_EQ(disk[sizeof(RRTRegionRecord)], 2);
  EXPECT_EQ(disk[2 * sizeof(RRTRegionRecord)], 1);

  // The same version again is no change and posts nothing. Version 4 replaces version 3 in place,
  // so the count stays 3 while a second post arrives.
  Live(v3);
  EXPECT_EQ(host.posts.size(), 1u);
  Live(WriterRrt("rrt 5 v4"));
  EXPECT_EQ(host.posts.size(), 2u);
  guide->GetRRTCount(&count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(Wide(Table(2).Dimensions[0].Values[1].Text), u"Mature");

  // A reload from the file alone gives the same tables.
  FakeGuideHost otherHost;
  // This host has received no sections, so its region 5 table can only come from the file.
  otherHost.rrtPath = host.rrtPath;
  auto other = MakeComObject<CDTVGuide>(otherHost);
  other->LoadRRT();
  ASSERT_EQ(other->GetRRTCount(&count), S_OK);
  ASSERT_EQ(count, 3);
  for (LONG i = 0; i < 3; ++i) {
    RRTTable mine = Table(i), theirs;
    ASSERT_EQ(other->GetRRT(i, &theirs), S_OK);
    // The comparison covers the whole struct, including the unused tail of each text field, so
    // both ways of building a table must fill those bytes alike.
    EXPECT_EQ(std::memcmp(&mine, &theirs, sizeof mine), 0) << i;
  }
}

// A broadcast table for region 1 replaces the built-in one only when its version differs from the
// built-in 0. The change is saved but, unlike the one for region 5, not posted to the window.
TEST_F(RrtTables, BroadcastUsTableByVersion) {
  guide->LoadRRT();
  RRTTable before = Table(0);
  Live(WriterRrt("rrt 1 v0"));
  RRTTable unchanged = Table(0);
  EXPECT_EQ(std::memcmp(&before, &unchanged, sizeof before), 0);
  // No change means no save, so the file must not have been created yet.
  EXPECT_FALSE(std::filesystem::exists(file));
  Live(WriterRrt("rrt 1 v1"));
  RRTTable after = Table(0);
  EXPECT_EQ(after.VersionNumber, 1);
  EXPECT_EQ(Wide(after.Dimensions[0].Name), u"Other");
  EXPECT_TRUE(host.posts.empty());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(RrtTables, FileRecordsOfRegionsOneAndTwoAreNeverLoaded) {
  // The record is a copy of the built-in table under another name, so the name alone tells whether
  // a table came from the file.
  RRTInfo us = CRRTTables::SectionFromTable(CRRTTables::DefaultTables()[0]);
  us.RegionName = {MultipleString{{'e', 'n', 'g', 0}, u"Changed", "Changed"}};
  RRTInfo seven = us;
  seven.RatingRegion = 7;
  ASSERT_TRUE(CRRTTables::WriteRRTFile(Utf8ToUtf16(file.string()), {us, seven}));
  guide->LoadRRT();
  LONG count = 0;
  guide->GetRRTCount(&count);
  // Two built-in tables plus region 7; the file's region 1 record adds nothing and replaces
  // nothing.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(Wide(Table(0).RegionName), u"U.S.(50 States+Possessions)");
  EXPECT_EQ(Table(2).RatingRegion, 7);
  EXPECT_EQ(Wide(Table(2).RegionName), u"Changed");
}

// Versions 10 and 26 are the bytes 0x0A and 0x1A, which text-mode file access on Windows treats as
// a newline and as the end of the file.
TEST_F(RrtTables, VersionsTenAndTwentySixSurviveTheFile) {
  std::vector<RRTInfo> sections;
  for (BYTE version : {10, 26}) {
    RRTInfo s = CRRTTables::SectionFromTable(CRRTTables::DefaultTables()[1]);
    // The regions must differ, since reading keeps one record for each region.
    s.RatingRegion = static_cast<BYTE>(version == 10 ? 5 : 6);
    s.VersionNumber = version;
    sections.push_back(s);
  }
  std::u16string path = Utf8ToUtf16(file.string());
  ASSERT_TRUE(CRRTTables::WriteRRTFile(path, sections));
  // Each 0x0A byte is stored as 0x0D 0x0A; a 0x1A byte is data like any other.
  EXPECT_EQ(FileBytes().size(), 2 * sizeof(RRTRegionRecord) + 1);
  std::vector<RRTInfo> back;
  ASSERT_TRUE(CRRTTables::ReadRRTFile(path, back));
  ASSERT_EQ(back.size(), 2u);
  // Records are written last to first, so the second section comes back at index 0. That is why
  // sections[1] is compared with back[0] below.
  EXPECT_EQ(back[0].VersionNumber, 26);
  EXPECT_EQ(back[1].VersionNumber, 10);
  RRTTable written, read;
  CRRTTables::BuildRRTTable(sections[1], &written);
  CRRTTables::BuildRRTTable(back[0], &read);
  EXPECT_EQ(std::memcmp(&written, &read, sizeof read), 0);
}

// A damaged or padded file of many records (here 400, 53 MB) is read a record at a time and
// keeps the first record of each region only, as loading uses no other.
TEST_F(RrtTables, AFileOfManyRecordsKeepsTheFirstOfEachRegion) {
  std::vector<RRTInfo> sections;
  for (BYTE region : {5, 6}) {
    RRTInfo s = CRRTTables::SectionFromTable(CRRTTables::DefaultTables()[1]);
    s.RatingRegion = region;
    // Versions 15 and 16 tell the two records apart and contain no newline byte that would
    // lengthen the file.
    s.VersionNumber = static_cast<BYTE>(region + 10);
    sections.push_back(s);
  }
  const std::u16string path = Utf8ToUtf16(file.string());
  ASSERT_TRUE(CRRTTables::WriteRRTFile(path, sections));
  const std::string pair = FileBytes();
  {
    // The same records again and again behind the first two.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (int i = 0; i < 199; ++i) out << pair;
  }
  // The stream has been closed by the end of its scope, so its data is on disk before the size is
  // read. One original pair and 199 copies make 200 pairs, or 400 records.
  ASSERT_EQ(std::filesystem::file_size(file), 200 * pair.size());
  std::vector<RRTInfo> back;
  ASSERT_TRUE(CRRTTables::ReadRRTFile(path, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].RatingRegion, 6);
  EXPECT_EQ(back[0].VersionNumber, 16);
  EXPECT_EQ(back[1].RatingRegion, 5);
  EXPECT_EQ(back[1].VersionNumber, 15);
}

TEST_F(RrtTables, FileRecordWithNewlineByte) {
  // One record: region 5, version 10 (0x0A), name "A"; zero elsewhere.
  RRTInfo s;
  s.RatingRegion = 5;
  s.VersionNumber = 10;
  s.RegionName = {MultipleString{{'e', 'n', 'g', 0}, u"A", "A"}};
  ASSERT_TRUE(CRRTTables::WriteRRTFile(Utf8ToUtf16(file.string()), {s}));
  std::string disk = FileBytes();
  // Only the version byte needs a CR in front of it, so the file is one byte longer than the
  // record.
  ASSERT_EQ(disk.size(), sizeof(RRTRegionRecord) + 1);
  EXPECT_EQ(Hex("05 0D 0A 41 00 00 00"), Bytes(disk.begin(), disk.begin() + 7));  // region, CR LF, "A"
  // A piece shorter than a record at the end is dropped; a lone CR stays.
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    // Neither CR is followed by LF, so they count as data, and these nine bytes are too few to
    // form a second record.
    out << "\r\rpartial";
  }
  std::vector<RRTInfo> back;
  ASSERT_TRUE(CRRTTables::ReadRRTFile(Utf8ToUtf16(file.string()), back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].VersionNumber, 10);
  EXPECT_EQ(back[0].RegionName.front().Text, u"A");
}

TEST_F(RrtTables, RenderingRawRatings) {
  guide->LoadRRT();
  struct Case {
    const char* name;
    std::vector<std::pair<LONG, LONG>> pairs;
    const char16_t* abbrevs;
    const char16_t* texts;
  };
  // Parts are joined with a hyphen that is added before the value is looked up, so {1, 5}, past
  // Dialogue's two values, leaves "TV-PG-". "TV-PG-D-L" is nine units long, and the fourth pair,
  // Sex, no longer fits and is dropped whole.
  const std::vector<Case> cases = {
      {"three dimensions", {{0, 3}, {1, 1}, {2, 1}}, u"TV-PG-D-L", u"TV-PG-D-L"},
      {"value past the dimension", {{0, 3}, {1, 5}}, u"TV-PG-", u"TV-PG-"},
      {"full after nine units", {{0, 3}, {1, 1}, {2, 1}, {3, 1}}, u"TV-PG-D-L", u"TV-PG-D-L"},
      {"movie ratings", {{7, 4}}, u"PG-13", u"ParentsStronglyCautioned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RatingRawBlock raw{};
    raw.RatingRegion = 1;
    raw.RatedDimensions = static_cast<LONG>(c.pairs.size());
    for (size_t i = 0; i < c.pairs.size(); ++i) raw.Pairs[i] = {c.pairs[i].first, c.pairs[i].second};
    // These 19 letters and a terminator fill the raw field of 20 units. The rendered field is one
    // unit shorter, so the final S is lost.
    CopyTextField(raw.Description, 20, u"ABCDEFGHIJKLMNOPQRS");
    RatingTextBlock text{};
    ASSERT_TRUE(guide->RatingTables().RenderRatingBlock(&raw, &text));
    EXPECT_EQ(Wide(text.AbbrevRatings), c.abbrevs);
    EXPECT_EQ(Wide(text.RatingTexts), c.texts);
    EXPECT_EQ(Wide(text.RegionName), u"U.S.(50 States+Possessions)");
    // The 19-unit field keeps its terminator.
    EXPECT_EQ(Wide(text.Description), u"ABCDEFGHIJKLMNOPQR");
  }
  // No table exists for region 9, so rendering must report failure.
  RatingRawBlock unknown{};
  unknown.RatingRegion = 9;
  RatingTextBlock text{};
  EXPECT_FALSE(guide->RatingTables().RenderRatingBlock(&unknown, &text));
}

// Polls on a second thread while this one reads, to exercise both sides on the same tables.
TEST_F(RrtTables, LiveReadsAndHostReadsRunTogether) {
  guide->LoadRRT();
  host.Push(0x1FFB, WriterRrt("rrt 5 v3"));
  std::atomic<bool> done{false};
  std::thread timer([&] {
    for (int i = 0; i < 20; ++i) guide->OnRRTTimer();
    done = true;
  });
  while (!done) {
    LONG count = 0;
    guide->GetRRTCount(&count);
    RRTTable t;
    // The count only grows, from 2 to 3, so an index below it stays valid while polls go on.
    // EXPECT rather than ASSERT matters here: leaving the test before join would destroy a running
    // thread object and end the process.
    for (LONG j = 0; j < count; ++j) EXPECT_EQ(guide->GetRRT(j, &t), S_OK);
  }
  timer.join();
  LONG count = 0;
  guide->GetRRTCount(&count);
  EXPECT_EQ(count, 3);
  // All 20 polls see the same section, so only the first one that adds it may post.
  EXPECT_EQ(host.posts.size(), 1u);
}

}  // namespace
