// Parental-control decisions: a programme's rating against the user's limits, as pure functions
// of both. The limits are read from the store once per check (ReadParentalLimits).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"
#include "player/data/rating_region_table.h"
#include "player/pages/settings_general/parental_tables.h"
#include "player/shell/parental/rating_labels.h"

class CVylConfigure;

namespace parental {

// What the parental-control pages stored; every value that could not be read holds what its
// reader treats as missing.
struct ParentalLimits {
  BOOL tvBlocking = FALSE;    // VChipTVBlocking
  BOOL blockUnrated = FALSE;  // VChipBlockUnratedTV
  std::optional<DWORD> tvRating;  // VChipRating; the default depends on the decision
  BOOL subRatings = FALSE;        // VChipSetTVSubRating
  std::optional<DWORD> fantasyViolence;  // VChipSubRatingFV: 0 blocks fantasy violence
  DWORD dialogue = 0, language = 0, sex = 0, violence = 0;  // offsets from TV-G
  std::array<DWORD, settings_general::kMpaaCount> mpaa{};  // block flags G .. NR
  DWORD canadaEnglish = 4, canadaFrench = 3;               // highest allowed level
  std::array<settings_general::DownloadDimRecord, 20> downloadDims{};
};

ParentalLimits ReadParentalLimits(CVylConfigure& store);

// What a decision wants written: errors to the frame's log, traces to the debugger output.
struct DecisionNotes {
  std::vector<std::string> errors;
  std::vector<std::string> traces;
};

// Rating systems of the digital check (the V-chip numbers MPAA and US TV the other way round).
enum DigitalRatingSystem { kUsTv = 0, kMpaa = 1, kCanadaEnglish = 2, kCanadaFrench = 3, kDownloadable = 4 };

struct VChipJudgement {
  int result = 0;  // 1 when the rating was judged
  BOOL blocked = FALSE;
  CString label;
};
// An analog rating (system 0 MPAA, 1 US TV, 2 CA English, 3 CA French).
VChipJudgement JudgeVChipRating(int system, int level, int flags, const ParentalLimits& limits, DecisionNotes* notes);

// An ATSC content advisory in `system`; `download` is the downloadable region's table.
BOOL IsAtscRatingBlocked(const RatingPairs& pairs, int system, const RatingRegionTable& download,
                         const ParentalLimits& limits, DecisionNotes* notes);

// The label text id of a DVB parental rating; 0 for a rating that keeps the label.
int DvbRatingLabelId(int rating);
// A DVB parental rating (the age code) against the stored limit.
BOOL IsDvbRatingBlocked(int rating, const ParentalLimits& limits);

}  // namespace parental
