// Rating region tables: from the device layer's record, to their file and back, and what damaged
// records and files leave.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/guide_records.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/testing/process_home.h"
#include "player/data/rating_region_table.h"

namespace {

namespace fs = std::filesystem;

// The field's size comes from its type. Shorter text is padded with zeros; text of N units or more
// is cut to N and leaves no terminating zero.
template <size_t N>
void PutText(WCHAR (&field)[N], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), N) * sizeof(WCHAR));
}

// A record as the ATSC tables give it: region 1 with the entire-audience and four content
// dimensions of a few values each.
std::unique_ptr<RRTTable> UsRecord() {
  auto record = std::make_unique<RRTTable>();
  // Dimensions past the fifth stay all zero, with a value count of 0. The count test relies on
  // this when it raises the number of dimensions to 20.
  std::memset(record.get(), 0, sizeof(RRTTable));
  record->RatingRegion = 1;
  record->VersionNumber = 7;
  PutText(record->RegionName, u"U.S. (50 states + possessions)");
  const char16_t* names[] = {u"Entire Audience", u"Dialogue", u"Language", u"Sex", u"Violence"};
  record->DimensionCount = 5;
  for (int d = 0; d < 5; ++d) {
    RRTTableDimension& dimension = record->Dimensions[d];
    dimension.GraduatedScale = d == 0;
    PutText(dimension.Name, names[d]);
    dimension.ValueCount = d == 0 ? 7 : 2;
    for (int v = 0; v < dimension.ValueCount; ++v) {
      // The abbreviation carries its own position: dimension 0, value 6 gives "A06". One digit for
      // each index is enough, as both stay below 10.
      std::u16string abbrev = u"A" + std::u16string(1, char16_t(u'0' + d)) + std::u16string(1, char16_t(u'0' + v));
      PutText(dimension.Values[v].Abbrev, abbrev);
      PutText(dimension.Values[v].Text, u"Text " + abbrev);
    }
  }
  return record;
}

// The stored counts are compared apart from the vector sizes, because a table read from a damaged
// file can announce more dimensions than it holds. The size checks are assertions, so the function
// returns before indexing past the shorter vector.
void ExpectEqualTables(const RatingRegionTable& a, const RatingRegionTable& b) {
  EXPECT_EQ(a.region, b.region);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.dimensionCount, b.dimensionCount);
  ASSERT_EQ(a.dimensions.size(), b.dimensions.size());
  for (size_t d = 0; d < a.dimensions.size(); ++d) {
    EXPECT_EQ(a.dimensions[d].graduatedScale, b.dimensions[d].graduatedScale) << d;
    EXPECT_EQ(a.dimensions[d].name, b.dimensions[d].name) << d;
    EXPECT_EQ(a.dimensions[d].valueCount, b.dimensions[d].valueCount) << d;
    ASSERT_EQ(a.dimensions[d].values.size(), b.dimensions[d].values.size()) << d;
    for (size_t v = 0; v < a.dimensions[d].values.size(); ++v) {
      EXPECT_EQ(a.dimensions[d].values[v].abbreviation, b.dimensions[d].values[v].abbreviation);
      EXPECT_EQ(a.dimensions[d].values[v].text, b.dimensions[d].values[v].text);
    }
  }
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // loader opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(RatingRegionTableTest, RecordGivesTheTableAndItsFileGivesItBack) {
  ScratchHome home("rrt-file");
  auto record = UsRecord();
  RatingRegionTable table;
  ASSERT_TRUE(RatingTableFromRecord(*record, table));
  EXPECT_EQ(table.region, 1);
  EXPECT_EQ(table.version, 7);
  EXPECT_EQ(table.name, CString(u"U.S. (50 states + possessions)"));
  ASSERT_EQ(table.dimensions.size(), 5u);
  EXPECT_EQ(table.dimensions[0].graduatedScale, TRUE);
  EXPECT_EQ(table.dimensions[1].graduatedScale, FALSE);
  EXPECT_EQ(table.dimensions[4].name, CString(u"Violence"));
  ASSERT_EQ(table.dimensions[0].values.size(), 7u);
  EXPECT_EQ(table.dimensions[0].values[6].abbreviation, CString(u"A06"));
  EXPECT_EQ(table.dimensions[0].values[6].text, CString(u"Text A06"));

  const fs::path path = fs::path(home.Path()) / "USARRT.dat";
  ASSERT_TRUE(StoreRatingTable(CString(path.u16string()), table));
  RatingRegionTable back;
  EXPECT_EQ(LoadRatingTable(CString(path.u16string()), back), RatingFileRead::whole);
  ExpectEqualTables(table, back);

  // The file is the archive's own layout: four-byte numbers, marked UTF-16 strings.
  const std::string bytes = FileBytes(path);
  // Two four-byte numbers, a three-byte marker and a one-byte length make up the 12 bytes looked
  // at below.
  ASSERT_GE(bytes.size(), 12u);
  // Region 1 and version 7, lowest byte first. The explicit length is needed because the literal
  // contains zero bytes, at which a plain string would end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\0\0\x07\0\0\0", 8));
  EXPECT_EQ(bytes.substr(8, 4), std::string("\xFF\xFE\xFF\x1E", 4));  // marker, then 30 units
}

TEST(RatingRegionTableTest, TextsFillingTheirWholeFieldStopAtTheField) {
  auto record = UsRecord();
  // Every unit is filled, leaving no zero to stop at. A reader that searched for a terminator
  // would run on into the members that follow, so the length must be bounded by the field itself.
  for (WCHAR& unit : record->RegionName) unit = u'R';
  for (WCHAR& unit : record->Dimensions[0].Values[0].Abbrev) unit = u'a';
  RatingRegionTable table;
  ASSERT_TRUE(RatingTableFromRecord(*record, table));
  EXPECT_EQ(table.name.GetLength(), 33);
  EXPECT_EQ(table.dimensions[0].values[0].abbreviation.GetLength(), 9);
}

// Counts beyond the record's 20 dimensions of 16 values refuse the record, whose table stays.
TEST(RatingRegionTableTest, CountsOutsideTheRecordRefuseIt) {
  struct Case {
    LONG dimensions;
    int damagedDimension;  // -1: none
    LONG values;
    bool accepted;
  };
  // The limits are tested on both sides: 16 values pass and 17 do not, 20 dimensions pass and 21
  // do not. In the row {5, 4, 17} the first four dimensions are sound and only the last is bad, so
  // refusing it must also discard what was already read. A count of 0 is valid and gives an empty
  // table.
  constexpr Case kCases[] = {
      {-1, -1, 0, false}, {21, -1, 0, false}, {0x7FFFFFFF, -1, 0, false}, {5, 2, -1, false},
      {5, 4, 17, false},  {5, 0, 16, true},   {20, 19, 16, true},         {0, -1, 0, true},
  };
  for (const Case& c : kCases) {
    auto record = UsRecord();
    record->DimensionCount = c.dimensions;
    if (c.damagedDimension >= 0) record->Dimensions[c.damagedDimension].ValueCount = c.values;
    RatingRegionTable table;
    // Marker values: a refused record must leave the caller's table as it was, so both have to
    // survive.
    table.region = 99;
    table.name = u"kept";
    EXPECT_EQ(RatingTableFromRecord(*record, table), c.accepted) << c.dimensions << " " << c.values;
    if (c.accepted) {
      EXPECT_EQ(table.dimensions.size(), static_cast<size_t>(c.dimensions));
      if (c.damagedDimension >= 0) {
        EXPECT_EQ(table.dimensions[c.damagedDimension].values.size(), static_cast<size_t>(c.values));
      }
    } else {
      EXPECT_EQ(table.region, 99);
      EXPECT_EQ(table.name, CString(u"kept"));
    }
  }
}

// Every cut of a file keeps its header (when whole) and exactly the dimensions read whole.
TEST(RatingRegionTableTest, CutFileKeepsTheWholeDimensionsBeforeTheCut) {
  ScratchHome home("rrt-cut");
  RatingRegionTable table;
  ASSERT_TRUE(RatingTableFromRecord(*UsRecord(), table));
  const fs::path path = fs::path(home.Path()) / "CANADARRT.dat";
  ASSERT_TRUE(StoreRatingTable(CString(path.u16string()), table));
  const std::string whole = FileBytes(path);

  // Where each dimension ends: the file of a table cut to its first k dimensions is as long.
  std::vector<size_t> ends;
  const fs::path scratch = fs::path(home.Path()) / "prefix.dat";
  // The pass for k = 0 writes the header alone, which makes ends[0] the header's length. The count
  // field still says 5 in every prefix, but that does not alter the length, since a number takes
  // four bytes whatever its value.
  for (size_t k = 0; k <= table.dimensions.size(); ++k) {
    RatingRegionTable prefix = table;
    prefix.dimensions.resize(k);
    ASSERT_TRUE(StoreRatingTable(CString(scratch.u16string()), prefix));
    ends.push_back(fs::file_size(scratch));
  }
  // Starts with an empty file, which counts as damaged and not as missing. The full length is left
  // out because the file is whole there.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    WriteBytes(path, whole.substr(0, cut));
    RatingRegionTable back;
    // This holds even when the cut falls exactly at the end of a dimension, as the header still
    // announces five.
    EXPECT_EQ(LoadRatingTable(CString(path.u16string()), back), RatingFileRead::damaged) << cut;
    // Becomes the largest k whose end lies at or before the cut. A cut one byte short of ends[2]
    // keeps one dimension; a cut at ends[2] keeps two.
    size_t kept = 0;
    while (kept + 1 < ends.size() && ends[kept + 1] <= cut) ++kept;
    ASSERT_EQ(back.dimensions.size(), kept) << cut;
    for (size_t d = 0; d < kept; ++d) EXPECT_EQ(back.dimensions[d].name, table.dimensions[d].name);
    // From this length on the header is complete, so the name and the announced count must be
    // right even if no dimension was kept.
    if (cut >= ends[0]) {
      EXPECT_EQ(back.name, table.name);
      EXPECT_EQ(back.dimensionCount, table.dimensionCount);
    }
  }
}

// Builds file contents with the same archive class but without the table's own checks, so a test
// can write counts that a proper table would not have. A plain function pointer is enough because
// the lambdas passed in capture nothing.
std::string ArchiveBytes(void (*fill)(CArchive&)) {
  CMemFile memory;
  CArchive ar(&memory, CArchive::store);
  fill(ar);
  // Closing flushes the archive's buffer into the memory file; read earlier, the data could be
  // incomplete.
  ar.Close();
  return std::string(reinterpret_cast<const char*>(memory.Data().data()), memory.Data().size());
}

// Counts and lengths that no file of a table can hold stop the read at once.
TEST(RatingRegionTableTest, DamagedCountsAndLengthsStopTheRead) {
  ScratchHome home("rrt-damage");
  const fs::path path = fs::path(home.Path()) / "DownloadRRT.dat";
  struct Case {
    const char* what;
    void (*fill)(CArchive&);
    // Damage in the header leaves 0; damage in a later dimension leaves those read whole before
    // it.
    size_t dimensionsKept;
  };
  const Case kCases[] = {
      {"huge name length",
       [](CArchive& ar) {
         ar << int32_t{5} << int32_t{1};
         ar.Write("\xFF\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 11);  // marker, 0xFFFF, 0xFFFFFFFF units
       },
       0},
      {"dimension count past 20",
       [](CArchive& ar) { ar << int32_t{5} << int32_t{1} << CString(u"R") << int32_t{0x40000000}; }, 0},
      {"negative dimension count", [](CArchive& ar) { ar << int32_t{5} << int32_t{1} << CString(u"R") << int32_t{-3}; }, 0},
      {"value count past 16",
       [](CArchive& ar) {
         // Announces two dimensions. The first is complete with its single value, and the second
         // claims 100000 values, so the read stops there and exactly one dimension is kept.
         ar << int32_t{5} << int32_t{1} << CString(u"R") << int32_t{2};
         ar << int32_t{1} << CString(u"first") << int32_t{1} << CString(u"A") << CString(u"Alpha");
         ar << int32_t{0} << CString(u"second") << int32_t{100000};
       },
       1},
  };
  for (const Case& c : kCases) {
    WriteBytes(path, ArchiveBytes(c.fill));
    RatingRegionTable table;
    EXPECT_EQ(LoadRatingTable(CString(path.u16string()), table), RatingFileRead::damaged) << c.what;
    EXPECT_EQ(table.dimensions.size(), c.dimensionsKept) << c.what;
    // Each case writes region 5 ahead of the damage, so a damaged file still fills in what was
    // read before the fault.
    EXPECT_EQ(table.region, 5) << c.what;
  }
}

TEST(RatingRegionTableTest, MissingFileLeavesTheTable) {
  ScratchHome home("rrt-missing");
  RatingRegionTable table;
  // Values set beforehand reveal whether the loader clears the table before it finds that there is
  // no file. A damaged file does replace the contents; a missing one must not.
  table.region = 2;
  table.dimensions.resize(3);
  EXPECT_EQ(LoadRatingTable(CString((fs::path(home.Path()) / "none.dat").u16string()), table), RatingFileRead::missing);
  EXPECT_EQ(table.region, 2);
  EXPECT_EQ(table.dimensions.size(), 3u);
}

}  // namespace
