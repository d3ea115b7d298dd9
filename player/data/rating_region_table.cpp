/*
 * Turns fixed-size rating records into growable tables and moves those tables to and from files. A
 * record is checked and copied into a table, which is then written through an archive as a header
 * followed by its dimensions and their values. Loading reads the same sequence back, so the writer
 * and the loader must change together. Both ways in apply the same count limits, but a bad record
 * yields nothing while a damaged file yields the part before the damage.
 */
#include "player/data/rating_region_table.h"

#include <cstdint>
#include <string>

#include "interfaces/guide_records.h"
#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "player/data/stored_file.h"

namespace {

constexpr const char16_t* kLoggerName = u"RatingTables";

// A text field of the record: UTF-16 up to its terminator, never past the field.
template <size_t N>
CString FieldText(const WCHAR (&field)[N]) {
  // The bound is tested before the element is read, so a field filled to its last character
  // without a terminator yields all N characters.
  size_t length = 0;
  while (length < N && field[length] != 0) ++length;
  return CString(field, static_cast<int>(length));
}

// The bound itself is allowed: with 20 dimensions at most, 0 and 20 pass while -1 and 21 fail.
bool CountInBounds(LONG count, int bound) { return count >= 0 && count <= bound; }

void WriteTable(CArchive& ar, const RatingRegionTable& table) {
  ar << static_cast<int32_t>(table.region) << static_cast<int32_t>(table.version) << table.name
     << static_cast<int32_t>(table.dimensions.size());
  // The counts written come from the vectors, not from dimensionCount or valueCount, so they match
  // the entries that follow.
  for (const RatingDimension& dimension : table.dimensions) {
    ar << static_cast<int32_t>(dimension.graduatedScale) << dimension.name
       << static_cast<int32_t>(dimension.values.size());
    for (const RatingValue& value : dimension.values) ar << value.abbreviation << value.text;
  }
}

}  // namespace

bool RatingTableFromRecord(const RRTTable& record, RatingRegionTable& table) {
  // This count must pass first, because the loop below uses it to index the dimensions.
  if (!CountInBounds(record.DimensionCount, kRrtMaxDimensions)) return false;
  for (LONG d = 0; d < record.DimensionCount; ++d) {
    if (!CountInBounds(record.Dimensions[d].ValueCount, kRrtMaxValues)) return false;
  }
  RatingRegionTable made;
  made.region = record.RatingRegion;
  made.version = record.VersionNumber;
  made.name = FieldText(record.RegionName);
  made.dimensionCount = record.DimensionCount;
  for (LONG d = 0; d < record.DimensionCount; ++d) {
    const RRTTableDimension& source = record.Dimensions[d];
    RatingDimension dimension;
    dimension.graduatedScale = source.GraduatedScale;
    dimension.name = FieldText(source.Name);
    dimension.valueCount = source.ValueCount;
    for (LONG v = 0; v < source.ValueCount; ++v) {
      dimension.values.push_back({FieldText(source.Values[v].Abbrev), FieldText(source.Values[v].Text)});
    }
    made.dimensions.push_back(std::move(dimension));
  }
  // The caller's table is replaced only here, once everything has been copied.
  table = std::move(made);
  return true;
}

bool StoreRatingTable(const CString& path, const RatingRegionTable& table) {
  return ReplaceFileWhole(path, [&](CArchive& ar) { WriteTable(ar, table); }, kLoggerName);
}

RatingFileRead LoadRatingTable(const CString& path, RatingRegionTable& table) {
  std::string bytes, fault;
  if (!ReadStoredFile(path, bytes, fault)) return RatingFileRead::missing;
  table.dimensions.clear();
  // The archive reads out of `bytes`, which is declared first and so outlives both the file and
  // the archive.
  CMemFile file(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  try {
    int32_t region = 0, version = 0, count = 0;
    ar >> region >> version;
    table.region = region;
    table.version = version;
    ar >> table.name;
    ar >> count;
    // Set before the dimensions are read, so after damage it can exceed dimensions.size(): a
    // header saying 3 with damage in the second dimension leaves 1 entry. Loop over the vector,
    // not this number.
    table.dimensionCount = count;
    if (!CountInBounds(count, kRrtMaxDimensions)) throw CArchiveException(CArchiveException::badIndex, path);
    for (int32_t d = 0; d < count; ++d) {
      RatingDimension dimension;
      int32_t graduated = 0, values = 0;
      ar >> graduated >> dimension.name >> values;
      if (!CountInBounds(values, kRrtMaxValues)) throw CArchiveException(CArchiveException::badIndex, path);
      dimension.graduatedScale = graduated;
      dimension.valueCount = values;
      for (int32_t v = 0; v < values; ++v) {
        RatingValue value;
        ar >> value.abbreviation >> value.text;
        dimension.values.push_back(std::move(value));
      }
      // Added only once all its values are read, so a dimension cut off halfway is dropped.
      table.dimensions.push_back(std::move(dimension));
    }
    ar.Close();
    return RatingFileRead::whole;
  } catch (const std::exception&) {
    ar.Abort();
    return RatingFileRead::damaged;
  }
}
