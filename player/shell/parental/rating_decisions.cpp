/*
 * Decides whether a programme is blocked by comparing its rating with limits copied out of the
 * store. ReadParentalLimits does all the store access and puts a fallback where a read fails, so
 * the judging functions depend only on their arguments and write only to the optional notes.
 * Analog, ATSC and DVB ratings have separate entry points because the same stored TV limit is
 * compared on a different scale in each. The ATSC and DVB entry points return early when
 * tvBlocking is off; JudgeVChipRating does not consult that switch and always gives a verdict for
 * a known system.
 */
#include "player/shell/parental/rating_decisions.h"

#include "player/base/vyl_configure.h"

namespace parental {
namespace {

constexpr const char* kUnknownRegion = "Unknown rating_region";

// Turns a store getter's status into an optional, so that each caller picks its own default with
// value_or, or keeps the absence as information.
template <typename T>
std::optional<T> Read(LONG (CVylConfigure::*getter)(T&), CVylConfigure& store) {
  T value{};
  if ((store.*getter)(value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// Sub-rating limits are offsets from TV-G; an unread one counts as 0.
BOOL AboveSubRating(DWORD setting, int offset, int level) { return static_cast<int>(setting) + offset < level; }

// Levels 1 to 6 are compared directly with the stored limit, and other levels count as 0. With no
// limit stored it is 3, so level 3 (G) passes and level 4 (PG) is blocked.
BOOL JudgeUsTvVChip(int level, int flags, const ParentalLimits& limits) {
  const int index = level >= 1 && level <= 6 ? level : 0;
  const int limit = static_cast<int>(limits.tvRating.value_or(3));
  BOOL blocked = limit < index;
  // Without one of the six sub-rating bits, or with sub-ratings switched off, the verdict on the
  // level stands.
  if ((flags & 0x3F) == 0 || !limits.subRatings) return blocked;
  bool fv = false, d = false, l = false, s = false, v = false;
  // Bit 0x04 means fantasy violence at level 2 and plain violence from level 4 up, the same split
  // that RatingText makes in the label.
  if (index == 2) {
    fv = (flags & 0x06) != 0;
  } else if (index >= 4) {
    fv = flags & 0x02;
    d = flags & 0x20;
    l = flags & 0x10;
    s = flags & 0x08;
    v = flags & 0x04;
  }
  // Sub-ratings can only add a block, never lift one. A missing fantasy violence setting blocks
  // nothing; only a stored 0 does.
  if (fv && limits.fantasyViolence && *limits.fantasyViolence == 0) blocked = TRUE;
  // The offset 3 is the level of TV-G. A dialogue setting of 1 allows level 4, as 1 + 3 < 4 is
  // false, and blocks level 5.
  if (d && AboveSubRating(limits.dialogue, 3, index)) blocked = TRUE;
  if (l && AboveSubRating(limits.language, 3, index)) blocked = TRUE;
  if (s && AboveSubRating(limits.sex, 3, index)) blocked = TRUE;
  if (v && AboveSubRating(limits.violence, 3, index)) blocked = TRUE;
  return blocked;
}

// The pairs must not be empty, which IsAtscRatingBlocked has ruled out. The first pair carries the
// overall rating and its dimension selects the scale: dimension 5 is compared with the limit as it
// stands, dimension 0 with the limit less one.
BOOL JudgeUsTvAtsc(const RatingPairs& pairs, const ParentalLimits& limits) {
  const int limit = static_cast<int>(limits.tvRating.value_or(3));
  const auto [dimension, value] = pairs.front();
  if (dimension == 5) {
    if (limit < value) return TRUE;
    return pairs.size() >= 2 && limits.subRatings && limits.fantasyViolence && *limits.fantasyViolence == 0;
  }
  if (dimension != 0) return FALSE;
  // A limit below 3 blocks every value of dimension 0 but 1, before sub-ratings are looked at.
  if (static_cast<DWORD>(limit) < 3) return value != 1;
  // Values of dimension 0 lie one below the V-chip levels: with limit 3, value 2 passes and value
  // 3 is blocked.
  if (limit - 1 < value) return TRUE;
  if (pairs.size() < 2 || !limits.subRatings) return FALSE;
  for (size_t i = 1; i < pairs.size(); ++i) {
    const auto [d, v] = pairs[i];
    if (v <= 0) continue;
    DWORD setting = 0;
    switch (d) {
      case 1: setting = limits.dialogue; break;
      case 2: setting = limits.language; break;
      case 3: setting = limits.sex; break;
      case 4: setting = limits.violence; break;
      default: continue;
    }
    // The comparison uses the overall value of the first pair; the pair's own v only shows that
    // the content is present. The offset is 2 here to match that scale: setting 1 passes value 3
    // and blocks value 4.
    if (AboveSubRating(setting, 2, value)) return TRUE;
  }
  return FALSE;
}

// The first pair that blocks decides. A dimension the table lacks ends the check as not blocked,
// even with pairs still to come.
BOOL JudgeDownloadable(const RatingPairs& pairs, const RatingRegionTable& table, const ParentalLimits& limits,
                       DecisionNotes* notes) {
  for (const auto& [dimension, value] : pairs) {
    // Compared unsigned: a negative dimension is one the table lacks, never an index before it.
    const auto d = static_cast<unsigned>(dimension);
    if (d >= table.dimensions.size()) {
      if (notes) notes->traces.push_back("Downloadable RRT maybe changed, but still not get newest RRT data from graph");
      return FALSE;
    }
    // The table may have more dimensions than the limits keep records for, so those past the end
    // get a default record.
    const settings_general::DownloadDimRecord dim =
        d < limits.downloadDims.size() ? limits.downloadDims[d] : settings_general::DownloadDimRecord{};
    if (table.dimensions[d].graduatedScale == 1) {
      // On a graduated scale everything above the selected index is blocked: with index 2, value 3
      // is blocked and value 2 passes.
      if (static_cast<DWORD>(value) > dim.selectedIndex) return TRUE;
    } else if (value >= 0 && value <= 9) {
      if (dim.blocked[value]) return TRUE;
    } else if (notes) {
      notes->errors.push_back("Over Maximum rating_dimension");
    }
  }
  return FALSE;
}

}  // namespace

ParentalLimits ReadParentalLimits(CVylConfigure& store) {
  ParentalLimits limits;
  limits.tvBlocking = Read(&CVylConfigure::GetVChipTVBlocking, store).value_or(FALSE);
  limits.blockUnrated = Read(&CVylConfigure::GetVChipBlockUnratedTV, store).value_or(FALSE);
  // Kept optional because the fallback differs: 3 for the US TV checks, 0 for DVB.
  limits.tvRating = Read(&CVylConfigure::GetVChipRating, store);
  limits.subRatings = Read(&CVylConfigure::GetVChipSetTVSubRating, store).value_or(FALSE);
  limits.fantasyViolence = Read(&CVylConfigure::GetVChipSubRatingFV, store);
  limits.dialogue = Read(&CVylConfigure::GetVChipSubRatingD, store).value_or(0);
  limits.language = Read(&CVylConfigure::GetVChipSubRatingL, store).value_or(0);
  limits.sex = Read(&CVylConfigure::GetVChipSubRatingS, store).value_or(0);
  limits.violence = Read(&CVylConfigure::GetVChipSubRatingV, store).value_or(0);
  auto& m = limits.mpaa;
  // A failed read may have filled some of the flags, so all seven are cleared together.
  if (store.GetMPAA(m[0], m[1], m[2], m[3], m[4], m[5], m[6]) != ERROR_SUCCESS) m = {};
  DWORD first = 0, second = 0, third = 0;
  // Only the third value is used. When the read fails the struct's own defaults, 4 for English and
  // 3 for French, stay in force.
  if (store.GetCanadaEnglang(first, second, third) == ERROR_SUCCESS) limits.canadaEnglish = third;
  if (store.GetCanadaFralang(first, second, third) == ERROR_SUCCESS) limits.canadaFrench = third;
  for (size_t d = 0; d < limits.downloadDims.size(); ++d) {
    if (store.GetDownloadDim(static_cast<INT>(d), &limits.downloadDims[d]) != ERROR_SUCCESS) {
      limits.downloadDims[d] = {};
    }
  }
  return limits;
}

VChipJudgement JudgeVChipRating(int system, int level, int flags, const ParentalLimits& limits, DecisionNotes* notes) {
  VChipJudgement out;
  if (!RatingText(system, level, flags, out.label)) out.label = u"Unknown";
  if (notes && !out.label.IsEmpty()) notes->traces.push_back(CStringA(out.label).GetString());
  switch (system) {
    case 1:
      out.blocked = JudgeUsTvVChip(level, flags, limits);
      break;
    case 0:
      // Levels 1 to 7 map to flags 0 to 6, so level 4 (R) reads mpaa[3]; a level outside that
      // range is not blocked.
      out.blocked = level >= 1 && level <= 7 && limits.mpaa[static_cast<size_t>(level - 1)] != 0;
      break;
    case 2:
      out.blocked = limits.canadaEnglish < static_cast<DWORD>(level);
      break;
    case 3:
      out.blocked = limits.canadaFrench < static_cast<DWORD>(level);
      break;
    default:
      if (notes) notes->errors.push_back(kUnknownRegion);
      return out;
  }
  out.result = 1;
  return out;
}

BOOL IsAtscRatingBlocked(const RatingPairs& pairs, int system, const RatingRegionTable& download,
                         const ParentalLimits& limits, DecisionNotes* notes) {
  if (!limits.tvBlocking) return FALSE;
  if (pairs.empty()) return limits.blockUnrated ? TRUE : FALSE;
  const auto [dimension, value] = pairs.front();
  switch (system) {
    case kUsTv:
      return JudgeUsTvAtsc(pairs, limits);
    case kMpaa:
      // The ATSC values start one higher than the V-chip levels: 2 to 8 map to flags 0 to 6, so
      // value 5 reads mpaa[3].
      if (dimension != 7 || value < 2 || value > 8) return FALSE;
      return limits.mpaa[static_cast<size_t>(value - 2)] != 0;
    case kCanadaEnglish:
      return dimension == 0 && limits.canadaEnglish < static_cast<DWORD>(value);
    case kCanadaFrench:
      return dimension == 1 && limits.canadaFrench < static_cast<DWORD>(value);
    case kDownloadable:
      return JudgeDownloadable(pairs, download, limits, notes);
    default:
      if (notes) notes->errors.push_back(kUnknownRegion);
      // An unknown system blocks here, whereas JudgeVChipRating leaves its verdict at not blocked.
      return TRUE;
  }
}

int DvbRatingLabelId(int rating) {
  constexpr int kIds[16] = {702, 702, 715, 715, 716, 716, 704, 704, 706, 706, 708, 708, 710, 710, 712, 714};
  return rating >= 0 && rating <= 15 ? kIds[rating] : 0;
}

BOOL IsDvbRatingBlocked(int rating, const ParentalLimits& limits) {
  if (!limits.tvBlocking) return FALSE;
  // The lowest blocked rating of each limit; a limit past the table blocks nothing.
  constexpr int kFirstBlocked[7] = {0, 6, 8, 10, 12, 14, 15};
  // With blocking on and no limit stored, the limit is 0 and every rating from 0 up is blocked. A
  // stored 2 blocks from 8, so 7 still passes.
  const DWORD limit = limits.tvRating.value_or(0);
  if (limit > 6) return FALSE;
  return rating >= kFirstBlocked[limit];
}

}  // namespace parental
