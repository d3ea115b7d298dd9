// Parental decisions: each rating system's cases against the user's limits, and the limits as
// the store gives them.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/shell/parental/rating_decisions.h"

namespace rating_decisions_test {

namespace {

using parental::DecisionNotes;
using parental::ParentalLimits;
using parental::RatingPairs;

// Only the master switch is set. The optional limits stay empty, so a case can tell a limit that
// was never read from a stored 0.
ParentalLimits On() {
  ParentalLimits limits;
  limits.tvBlocking = TRUE;
  return limits;
}

// Analog US TV: the level against VChipRating, then the sub-ratings when they are in force.
TEST(VChipDecisionTest, UsTvLevelsAndSubRatings) {
  // The rows fill these fields by position: level limit, sub-rating switch, FV limit, the D, L, S
  // and V limits, then the rating under test and its verdict. Nearly all are plain integers, so a
  // field added in the middle would shift the rows without a type error.
  struct Case {
    int rating;  // -1: unread (3)
    BOOL sub;
    int fv;  // -1: unread
    DWORD d, l, s, v;
    int level, flags;
    BOOL blocked;
  };
  // The sub-rating rows use limit 6 so that the level alone blocks nothing, and set the unrelated
  // limits to 9 so that one flag decides. A flag blocks when the level exceeds its limit plus 3:
  // level 5 with L at 1 gives 5 > 4, blocked, and with L at 2 gives 5 > 5, allowed.
  constexpr Case kCases[] = {
      // Limit 3 (TV-G): levels 4 to 6 blocked; 0 and 7 are index 0 and never blocked by level.
      {3, 0, -1, 0, 0, 0, 0, 0, 0, 0}, {3, 0, -1, 0, 0, 0, 0, 1, 0, 0}, {3, 0, -1, 0, 0, 0, 0, 3, 0, 0},
      {3, 0, -1, 0, 0, 0, 0, 4, 0, 1}, {3, 0, -1, 0, 0, 0, 0, 6, 0, 1}, {3, 0, -1, 0, 0, 0, 0, 7, 0, 0},
      {3, 0, -1, 0, 0, 0, 0, 9, 0, 0}, {-1, 0, -1, 0, 0, 0, 0, 4, 0, 1}, {-1, 0, -1, 0, 0, 0, 0, 3, 0, 0},
      {0, 0, -1, 0, 0, 0, 0, 7, 0x3F, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0x3F, 0},
      // TV-Y7 fantasy violence: bit 0x02 or 0x04, blocked only by a read FV of 0.
      {6, 1, 0, 0, 0, 0, 0, 2, 0x02, 1}, {6, 1, 0, 0, 0, 0, 0, 2, 0x04, 1}, {6, 1, 1, 0, 0, 0, 0, 2, 0x04, 0},
      {6, 1, -1, 0, 0, 0, 0, 2, 0x04, 0}, {6, 0, 0, 0, 0, 0, 0, 2, 0x04, 0}, {6, 1, 0, 0, 0, 0, 0, 2, 0x08, 0},
      // Levels 4 to 6: FV 0x02, D 0x20, L 0x10, S 0x08, V 0x04 against offset + 3.
      {6, 1, 0, 0, 0, 0, 0, 5, 0x02, 1}, {6, 1, 1, 0, 0, 0, 0, 5, 0x02, 0}, {6, 1, 1, 1, 9, 9, 9, 5, 0x20, 1},
      {6, 1, 1, 2, 0, 0, 0, 5, 0x20, 0}, {6, 1, 1, 9, 1, 9, 9, 5, 0x10, 1}, {6, 1, 1, 9, 2, 9, 9, 5, 0x10, 0},
      {6, 1, 1, 9, 9, 1, 9, 4, 0x08, 0}, {6, 1, 1, 9, 9, 0, 9, 6, 0x08, 1}, {6, 1, 1, 9, 9, 9, 2, 6, 0x04, 1},
      {6, 1, 1, 9, 9, 9, 3, 6, 0x04, 0}, {6, 0, 1, 0, 0, 0, 0, 6, 0x3C, 0},
      // Level 3 has no sub-ratings; bit 0x01 counts for "any" but adds none.
      {6, 1, 0, 0, 0, 0, 0, 3, 0x3F, 0}, {6, 1, 1, 0, 0, 0, 0, 6, 0x01, 0},
  };
  for (const Case& c : kCases) {
    ParentalLimits limits = On();
    // An unread limit has to stay empty: -1 cast to DWORD would be a huge limit. The two unread
    // rows expect the same as limit 3, with level 4 blocked and level 3 allowed.
    if (c.rating >= 0) limits.tvRating = static_cast<DWORD>(c.rating);
    limits.subRatings = c.sub;
    // Unread and 0 differ here: for level 2 with flag 0x04, a stored 0 blocks and an empty value
    // does not.
    if (c.fv >= 0) limits.fantasyViolence = static_cast<DWORD>(c.fv);
    limits.dialogue = c.d;
    limits.language = c.l;
    limits.sex = c.s;
    limits.violence = c.v;
    const auto judged = parental::JudgeVChipRating(1, c.level, c.flags, limits, nullptr);
    // The result says that the system was recognised, not that the rating passed, so it is 1 for
    // blocked and allowed rows alike.
    EXPECT_EQ(judged.result, 1);
    EXPECT_EQ(judged.blocked, c.blocked) << "limit " << c.rating << " level " << c.level << " flags " << c.flags;
  }
}

TEST(VChipDecisionTest, MpaaAndCanadianSystems) {
  struct Case {
    int system, level;
    BOOL blocked;
  };
  // MPAA flags: PG-13, R and NC-17 blocked. Canadian limits: English 4 (PG), French 3.
  constexpr Case kCases[] = {
      {0, 1, 0}, {0, 2, 0}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}, {0, 6, 0}, {0, 7, 0}, {0, 0, 0}, {0, 8, 0},
      {2, 4, 0}, {2, 5, 1}, {2, 0, 0}, {2, -1, 1}, {3, 3, 0}, {3, 4, 1}, {3, -2, 1},
  };
  // The Canadian limits are not set here, so these rows also pin the defaults of ParentalLimits.
  // The negative levels are expected to be blocked, as in an unsigned comparison, where -1 lies
  // above either limit.
  ParentalLimits limits = On();
  // Entry i belongs to level i + 1: entries 2, 3 and 4 block levels 3, 4 and 5. Levels 0 and 8
  // have no entry and pass.
  limits.mpaa = {0, 0, 1, 1, 1, 0, 0};
  for (const Case& c : kCases) {
    const auto judged = parental::JudgeVChipRating(c.system, c.level, 0, limits, nullptr);
    EXPECT_EQ(judged.result, 1);
    EXPECT_EQ(judged.blocked, c.blocked) << c.system << " " << c.level;
  }
}

TEST(VChipDecisionTest, LabelsAndUnknownSystems) {
  DecisionNotes notes;
  // At level 2 both 0x02 and 0x04 stand for fantasy violence, so flags 0x06 put FV in the label
  // twice.
  const auto us = parental::JudgeVChipRating(1, 2, 0x06, On(), &notes);
  EXPECT_EQ(us.label, CString(u"US TV-Y7-FV-FV"));
  ASSERT_EQ(notes.traces.size(), 1u);
  EXPECT_EQ(notes.traces[0], "US TV-Y7-FV-FV");
  EXPECT_TRUE(notes.errors.empty());

  // Fresh notes, so that the size check counts the messages of this one call.
  DecisionNotes unknown;
  // An unknown analog system is reported but not blocked, whereas IsAtscRatingBlocked blocks a
  // system it does not know.
  const auto other = parental::JudgeVChipRating(4, 1, 0, On(), &unknown);
  EXPECT_EQ(other.result, 0);
  EXPECT_EQ(other.blocked, FALSE);
  EXPECT_EQ(other.label, CString(u"Unknown"));
  ASSERT_EQ(unknown.errors.size(), 1u);
  EXPECT_EQ(unknown.errors[0], "Unknown rating_region");
}

// A downloadable region of three dimensions: 0 graduated, 1 and 2 not.
RatingRegionTable DownloadTable() {
  RatingRegionTable table;
  table.region = 5;
  for (int d = 0; d < 3; ++d) {
    RatingDimension dimension;
    // A graduated dimension is judged against one selected index, the others by a blocked flag for
    // each value.
    dimension.graduatedScale = d == 0;
    // Ten values make 9 the last valid index, so the pairs with value 12 below lie outside the
    // dimension. The count is kept beside the vector by hand and has to match its size.
    dimension.values.resize(10);
    dimension.valueCount = 10;
    table.dimensions.push_back(dimension);
  }
  table.dimensionCount = 3;
  return table;
}

TEST(AtscDecisionTest, EachRatingSystem) {
  struct Case {
    int system;
    int rating;  // VChipRating, -1 unread
    RatingPairs pairs;
    BOOL blocked;
  };
  // The same numbers mean different things in the two US TV dimensions: value 3 under limit 3 is
  // blocked in dimension 0 but allowed in dimension 5. Dimension 0 is also no plain comparison at
  // its edges: value 0 is blocked under limit 2, and value 1 is allowed under limit 0.
  const Case kCases[] = {
      // US TV, entire audience: limit 3 blocks TV-PG (3) and allows TV-G (2); limit 2 allows 1 only.
      {0, 3, {{0, 3}}, 1}, {0, 3, {{0, 2}}, 0}, {0, -1, {{0, 3}}, 1}, {0, -1, {{0, 2}}, 0},
      {0, 2, {{0, 1}}, 0}, {0, 2, {{0, 2}}, 1}, {0, 2, {{0, 0}}, 1}, {0, 0, {{0, 1}}, 0},
      {0, 6, {{0, 5}}, 0}, {0, 6, {{0, 6}}, 1},
      // Children's dimension 5: allowed up to the limit.
      {0, 3, {{5, 3}}, 0}, {0, 1, {{5, 2}}, 1}, {0, 6, {{5, 1}}, 0},
      // Any other first dimension is allowed.
      {0, 0, {{3, 4}}, 0},
      // MPAA: values 2 .. 8 are G .. NR; PG-13 (4) and R (5) blocked here.
      {1, 3, {{7, 4}}, 1}, {1, 3, {{7, 5}}, 1}, {1, 3, {{7, 2}}, 0}, {1, 3, {{7, 8}}, 0}, {1, 3, {{7, 9}}, 0},
      {1, 3, {{7, 1}}, 0}, {1, 3, {{6, 4}}, 0},
      // Canadian English (dimension 0, limit 4) and French (dimension 1, limit 3), unsigned.
      {2, 3, {{0, 4}}, 0}, {2, 3, {{0, 5}}, 1}, {2, 3, {{0, -1}}, 1}, {2, 3, {{1, 9}}, 0},
      {3, 3, {{1, 3}}, 0}, {3, 3, {{1, 4}}, 1}, {3, 3, {{1, -1}}, 1}, {3, 3, {{0, 9}}, 0},
      // An unknown system blocks.
      {7, 3, {{0, 1}}, 1}, {-1, 3, {{0, 1}}, 1},
  };
  for (const Case& c : kCases) {
    ParentalLimits limits = On();
    if (c.rating >= 0) limits.tvRating = static_cast<DWORD>(c.rating);
    // ATSC values start one higher than the analog levels, so entry i belongs to value i + 2:
    // entries 2 and 3 block values 4 and 5. Values 1 and 9 have no entry and pass.
    limits.mpaa = {0, 0, 1, 1, 0, 0, 0};
    // An empty table is enough, since these verdicts come from the limits and the pairs. The
    // failure text reads the first pair, so a row needs at least one; the empty list is tested in
    // OffAndUnrated.
    EXPECT_EQ(parental::IsAtscRatingBlocked(c.pairs, c.system, RatingRegionTable{}, limits, nullptr), c.blocked)
        << "system " << c.system << " limit " << c.rating << " first " << c.pairs[0].first << "," << c.pairs[0].second;
  }
}

TEST(AtscDecisionTest, UsTvSubRatings) {
  struct Case {
    int rating;
    BOOL sub;
    int fv;
    DWORD d, l, s, v;
    RatingPairs pairs;
    BOOL blocked;
  };
  // A content pair blocks when the audience value exceeds its limit plus 2: value 4 with D at 1
  // gives 4 > 3, blocked, and with D at 2 gives 4 > 4, allowed. The analog rule adds 3 because
  // TV-14 is level 5 there and value 4 here. A content value of 0 does not count, and a pair of
  // dimension 6 is passed over without ending the search, so a later {4, 1} still blocks.
  const Case kCases[] = {
      // TV-14 (4) under limit 6: each content pair against its offset + 2.
      {6, 1, 1, 1, 9, 9, 9, {{0, 4}, {1, 1}}, 1}, {6, 1, 1, 2, 9, 9, 9, {{0, 4}, {1, 1}}, 0},
      {6, 1, 1, 9, 1, 9, 9, {{0, 4}, {2, 1}}, 1}, {6, 1, 1, 9, 9, 1, 9, {{0, 4}, {3, 1}}, 1},
      {6, 1, 1, 9, 9, 9, 1, {{0, 4}, {4, 1}}, 1}, {6, 1, 1, 9, 9, 9, 2, {{0, 4}, {4, 1}}, 0},
      {6, 0, 1, 0, 0, 0, 0, {{0, 4}, {4, 1}}, 0}, {6, 1, 1, 0, 0, 0, 0, {{0, 4}, {4, 0}}, 0},
      {6, 1, 1, 0, 0, 0, 0, {{0, 4}, {6, 1}}, 0}, {6, 1, 1, 9, 9, 9, 1, {{0, 4}, {6, 1}, {4, 1}}, 1},
      // Children's dimension with a second pair: fantasy violence blocked only by a read 0.
      {3, 1, 0, 0, 0, 0, 0, {{5, 2}, {6, 1}}, 1}, {3, 1, 1, 0, 0, 0, 0, {{5, 2}, {6, 1}}, 0},
      {3, 1, -1, 0, 0, 0, 0, {{5, 2}, {6, 1}}, 0}, {3, 0, 0, 0, 0, 0, 0, {{5, 2}, {6, 1}}, 0},
      {3, 1, 0, 0, 0, 0, 0, {{5, 2}}, 0},
  };
  for (const Case& c : kCases) {
    ParentalLimits limits = On();
    limits.tvRating = static_cast<DWORD>(c.rating);
    limits.subRatings = c.sub;
    // As in the analog test, the unread row leaves the value empty, which must not act like a
    // stored 0.
    if (c.fv >= 0) limits.fantasyViolence = static_cast<DWORD>(c.fv);
    limits.dialogue = c.d;
    limits.language = c.l;
    limits.sex = c.s;
    limits.violence = c.v;
    EXPECT_EQ(parental::IsAtscRatingBlocked(c.pairs, 0, RatingRegionTable{}, limits, nullptr), c.blocked)
        << c.pairs[0].first << "," << c.pairs[0].second << " then " << c.pairs.back().first << ","
        << c.pairs.back().second;
  }
}

TEST(AtscDecisionTest, OffAndUnrated) {
  // With blocking off nothing is blocked, not even an unrated programme while blockUnrated is set.
  ParentalLimits off;
  off.blockUnrated = TRUE;
  EXPECT_EQ(parental::IsAtscRatingBlocked({}, 0, {}, off, nullptr), FALSE);
  EXPECT_EQ(parental::IsAtscRatingBlocked({{0, 6}}, 0, {}, off, nullptr), FALSE);
  // An empty pair list is an unrated programme. With blocking on, blockUnrated alone turns its
  // verdict.
  ParentalLimits on = On();
  EXPECT_EQ(parental::IsAtscRatingBlocked({}, 0, {}, on, nullptr), FALSE);
  on.blockUnrated = TRUE;
  EXPECT_EQ(parental::IsAtscRatingBlocked({}, 0, {}, on, nullptr), TRUE);
}

TEST(AtscDecisionTest, DownloadableRegion) {
  struct Case {
    RatingPairs pairs;
    BOOL blocked;
    size_t traces, errors;
  };
  // The two kinds of bad pair end differently. A value outside its dimension logs an error and the
  // next pair is still judged, so {1, 12} then {1, 5} blocks. A missing dimension leaves a trace
  // and ends the judging as allowed, so {3, 0} hides the {1, 5} after it, which would have
  // blocked.
  const Case kCases[] = {
      {{{0, 2}}, 0, 0, 0},          {{{0, 3}}, 1, 0, 0},          {{{0, -1}}, 1, 0, 0},  // graduated, limit 2
      {{{1, 4}}, 0, 0, 0},          {{{1, 5}}, 1, 0, 0},          {{{1, 9}}, 1, 0, 0},   // flags 5 and 9
      {{{1, 12}}, 0, 0, 1},         {{{1, 12}, {1, 5}}, 1, 0, 1},  // logged and passed over
      {{{1, -1}}, 0, 0, 1},         {{{3, 0}}, 0, 1, 0},          {{{-1, 0}}, 0, 1, 0},  // no such dimension
      {{{-2147483647 - 1, 9}}, 0, 1, 0}, {{{0, 1}, {3, 0}, {1, 5}}, 0, 1, 0}, {{{2, 5}}, 0, 0, 0},
  };
  const RatingRegionTable table = DownloadTable();
  for (const Case& c : kCases) {
    ParentalLimits limits = On();
    // Dimension 0 allows values up to this index, so 2 passes and 3 is blocked; -1 is blocked too.
    // Dimension 2 gets no flags, which is why {2, 5} passes.
    limits.downloadDims[0].selectedIndex = 2;
    limits.downloadDims[1].blocked[5] = 1;
    limits.downloadDims[1].blocked[9] = 1;
    // Made anew for each row, because the expected trace and error counts are for one call.
    DecisionNotes notes;
    // System 4 selects the downloadable region, although the table's own region number is 5.
    EXPECT_EQ(parental::IsAtscRatingBlocked(c.pairs, 4, table, limits, &notes), c.blocked)
        << c.pairs[0].first << "," << c.pairs[0].second;
    EXPECT_EQ(notes.traces.size(), c.traces) << c.pairs[0].first << "," << c.pairs[0].second;
    EXPECT_EQ(notes.errors.size(), c.errors) << c.pairs[0].first << "," << c.pairs[0].second;
  }
}

// The DVB age code: each limit blocks from its rating up; 0 (also unread) blocks all.
TEST(DvbDecisionTest, LimitsAgainstEveryRating) {
  struct Case {
    int limit;  // -1: unread
    const char* blocked;  // ratings 0 .. 15, '1' blocked
  };
  // Limits 1 to 5 block from rating 2 * limit + 4 up: limit 1 from 6, limit 5 from 14. Limit 6
  // breaks the pattern and blocks only 15, and limit 7 blocks nothing. An unread limit acts as 0
  // here, not as 3 like the US TV limit.
  constexpr Case kCases[] = {
      {-1, "1111111111111111"}, {0, "1111111111111111"}, {1, "0000001111111111"}, {2, "0000000011111111"},
      {3, "0000000000111111"},  {4, "0000000000001111"}, {5, "0000000000000011"}, {6, "0000000000000001"},
      {7, "0000000000000000"},
  };
  for (const Case& c : kCases) {
    ParentalLimits limits = On();
    if (c.limit >= 0) limits.tvRating = static_cast<DWORD>(c.limit);
    // Each string is indexed by rating and so needs all sixteen characters.
    for (int rating = 0; rating < 16; ++rating) {
      EXPECT_EQ(parental::IsDvbRatingBlocked(rating, limits), c.blocked[rating] == '1')
          << "limit " << c.limit << " rating " << rating;
    }
  }
  // With blocking off even the highest rating passes, though the unread limit would otherwise
  // block it.
  EXPECT_EQ(parental::IsDvbRatingBlocked(15, ParentalLimits{}), FALSE);
}

TEST(DvbDecisionTest, LabelTexts) {
  // The index is the rating. Ratings up to 13 share a text two by two, while 14 and 15 have their
  // own, so the text changes exactly where limits 1 to 6 begin to block. Ratings outside 0 to 15
  // give 0.
  constexpr int kIds[17] = {702, 702, 715, 715, 716, 716, 704, 704, 706, 706, 708, 708, 710, 710, 712, 714, 0};
  for (int rating = 0; rating <= 16; ++rating) EXPECT_EQ(parental::DvbRatingLabelId(rating), kIds[rating]) << rating;
  EXPECT_EQ(parental::DvbRatingLabelId(0xFF), 0);
  EXPECT_EQ(parental::DvbRatingLabelId(-1), 0);
}

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

// The limits as the parental pages store them, and the defaults of what is not stored.
TEST(ParentalLimitsTest, ReadFromTheStore) {
  // The static initialiser runs once per process, so repeating the test in the same process does
  // not make the home again. The registry is reset on each run instead.
  static bool once = [] {
    MakeProcessHome("parental-limits");
    return true;
  }();
  (void)once;
  // The defaults checked first need an empty store, so values from an earlier run must go. The
  // result is ignored because the key may not exist yet.
  RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
  HKEY machine = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
            ERROR_SUCCESS);
  // Only the key's presence matters; closing the handle leaves it in place.
  RegCloseKey(machine);
  CVylConfigure store;
  ASSERT_TRUE(store.Init());
  {
    // The TV limit and FV come back empty when nothing is stored, while the Canadian limits come
    // back as real values, 4 and 3.
    const ParentalLimits empty = parental::ReadParentalLimits(store);
    EXPECT_EQ(empty.tvBlocking, FALSE);
    EXPECT_FALSE(empty.tvRating.has_value());
    EXPECT_FALSE(empty.fantasyViolence.has_value());
    EXPECT_EQ(empty.canadaEnglish, 4u);
    EXPECT_EQ(empty.canadaFrench, 3u);
    EXPECT_EQ(empty.mpaa[0], 0u);
    EXPECT_EQ(empty.downloadDims[19].selectedIndex, 0u);
  }
  ASSERT_EQ(store.SetVChipTVBlocking(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(store.SetVChipBlockUnratedTV(TRUE), ERROR_SUCCESS);
  ASSERT_EQ(store.SetVChipRating(5), ERROR_SUCCESS);
  ASSERT_EQ(store.SetVChipSetTVSubRating(TRUE), ERROR_SUCCESS);
  // A stored 0 must come back as a present 0, since it blocks fantasy violence and an empty value
  // does not.
  ASSERT_EQ(store.SetVChipSubRatingFV(0), ERROR_SUCCESS);
  // Four different values, so that two sub-ratings swapped on the way would show.
  ASSERT_EQ(store.SetVChipSubRatingD(1), ERROR_SUCCESS);
  ASSERT_EQ(store.SetVChipSubRatingL(2), ERROR_SUCCESS);
  ASSERT_EQ(store.SetVChipSubRatingS(3), ERROR_SUCCESS);
  ASSERT_EQ(store.SetVChipSubRatingV(4), ERROR_SUCCESS);
  // The pattern is not symmetric, so entries read in reverse order would fail the comparison.
  ASSERT_EQ(store.SetMPAA(0, 1, 0, 1, 0, 1, 1), ERROR_SUCCESS);
  // Only the third argument is the limit that the reader returns; the 9s would show if another one
  // were taken.
  ASSERT_EQ(store.SetCanadaEnglang(9, 9, 6), ERROR_SUCCESS);
  ASSERT_EQ(store.SetCanadaFralang(9, 9, 1), ERROR_SUCCESS);
  settings_general::DownloadDimRecord dim{};
  dim.selectedIndex = 3;
  dim.blocked[7] = 1;
  ASSERT_EQ(store.SetDownloadDim(4, &dim), ERROR_SUCCESS);
  const ParentalLimits read = parental::ReadParentalLimits(store);
  EXPECT_EQ(read.tvBlocking, TRUE);
  EXPECT_EQ(read.blockUnrated, TRUE);
  // An optional compared with a plain value is unequal when empty, so this also checks that the
  // limit was read.
  EXPECT_EQ(read.tvRating, 5u);
  EXPECT_EQ(read.subRatings, TRUE);
  EXPECT_EQ(read.fantasyViolence, 0u);
  EXPECT_EQ(read.dialogue, 1u);
  EXPECT_EQ(read.language, 2u);
  EXPECT_EQ(read.sex, 3u);
  EXPECT_EQ(read.violence, 4u);
  EXPECT_EQ(read.mpaa, (std::array<DWORD, 7>{0, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(read.canadaEnglish, 6u);
  EXPECT_EQ(read.canadaFrench, 1u);
  EXPECT_EQ(read.downloadDims[4].selectedIndex, 3u);
  EXPECT_EQ(read.downloadDims[4].blocked[7], 1u);
  // The neighbouring index stays at its default, which shows that each dimension is stored on its
  // own.
  EXPECT_EQ(read.downloadDims[3].selectedIndex, 0u);
}

}  // namespace

}  // namespace rating_decisions_test
