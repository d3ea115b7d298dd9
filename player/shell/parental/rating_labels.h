// The two rating labels: an ATSC rating's from its region table, an analog V-chip rating's from
// fixed texts.
#pragma once

#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/data/rating_region_table.h"

namespace parental {

using RatingPairs = std::vector<std::pair<int, int>>;

// The abbreviations of the pairs the table has, joined by "-"; "MPAA-" in front when the region
// is 1 and the last pair is of dimension 7.
CString ComposeRatingLabel(const RatingRegionTable& table, const RatingPairs& pairs, int region);

// The V-chip label of `system` (0 MPAA, 1 US TV, 2 CA English, 3 CA French), its level and, for
// US TV, its sub-rating flags; false (label untouched) for another system.
bool RatingText(int system, int level, int flags, CString& label);

}  // namespace parental
