// Rating region tables (US, Canada, downloadable) as the player keeps them: made from the
// fixed-size record the device layer hands out, and stored in a file of their own each.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

struct RRTTable;

// One value of a rating dimension.
struct RatingValue {
  CString abbreviation;
  CString text;
};

struct RatingDimension {
  BOOL graduatedScale = FALSE;
  CString name;
  int valueCount = 0;
  std::vector<RatingValue> values;
};

// A rating region table (region 1 US, 2 Canada, 5 downloadable).
struct RatingRegionTable {
  int region = 0;
  int version = 0;
  CString name;
  int dimensionCount = 0;
  std::vector<RatingDimension> dimensions;
};

// The bounds of a record: 20 dimensions of 16 values each.
inline constexpr int kRrtMaxDimensions = 20;
inline constexpr int kRrtMaxValues = 16;

// Fills `table` from a record. A count below 0 or past the record's bounds refuses the whole
// record (false, `table` untouched): a damaged record must not be read beyond its end.
bool RatingTableFromRecord(const RRTTable& record, RatingRegionTable& table);

// Writes the table to `path` (replaced whole); false when it could not be written.
bool StoreRatingTable(const CString& path, const RatingRegionTable& table);

// How a table file read.
enum class RatingFileRead { missing, whole, damaged };
// Reads `path` into `table`. A missing file leaves the table as it was. A damaged file keeps the
// header and the dimensions read whole before the damage; a count below 0 or past the bounds is
// damage as well.
RatingFileRead LoadRatingTable(const CString& path, RatingRegionTable& table);
