/*
 * Looks up the rating lists, description strings and sub-rating defaults by country, mode, level
 * and index. Everything is constant data, so the functions keep no state and can be called in any
 * order. Input outside a table gets an empty list, a fallback string id, 0 or false instead of an
 * out-of-range read.
 */
#include "player/pages/settings_general/parental_tables.h"

namespace settings_general {

std::span<const char16_t* const> UsTvListFor(unsigned countryCode) {
  if (countryCode == 1) return kUsTvList;
  if (countryCode == kAustraliaCountry) return kAustraliaList;
  return {};
}

int DescriptionStringId(int mode, unsigned countryCode, int index) {
  if (mode == 0) {
    constexpr int kUs[7] = {562, 544, 546, 548, 550, 552, 554};
    constexpr int kOther[7] = {562, 703, 705, 707, 709, 711, 713};
    const bool inList = index >= 0 && index < 7;
    // An index outside the list, such as -1 for no selection, falls back to 548 for country 1 and
    // to 562 elsewhere.
    if (countryCode == 1) return inList ? kUs[index] : 548;
    return inList ? kOther[index] : 562;
  }
  if (mode == 2) return index >= 0 && index <= 6 ? 585 + index : 0;
  if (mode == 3) return index >= 0 && index <= 5 ? 592 + index : 0;
  return 0;
}

namespace {
constexpr const char16_t* kY7[] = {u"TV-Y7"};
constexpr const char16_t* kPg[] = {u"TV-PG"};
constexpr const char16_t* kPg14[] = {u"TV-PG", u"TV-14"};
constexpr const char16_t* kPg14Ma[] = {u"TV-PG", u"TV-14", u"TV-MA"};

// Each default equals the number of items in its box. As item 0 comes before them, this selects
// the last one: at level 6, box 2 has three items and default 3, TV-MA.
struct SubRatingLevel {
  std::span<const char16_t* const> items[kSubRatingCount];
  std::array<DWORD, kSubRatingCount> defaults;
};

// Levels 2 to 6, boxes FV, D, L, S, V.
const SubRatingLevel kLevels[] = {
    {{kY7, {}, {}, {}, {}}, {1, 0, 0, 0, 0}},
    {{kY7, {}, {}, {}, {}}, {1, 0, 0, 0, 0}},
    {{kY7, kPg, kPg, kPg, kPg}, {1, 1, 1, 1, 1}},
    {{kY7, kPg14, kPg14, kPg14, kPg14}, {1, 2, 2, 2, 2}},
    {{kY7, kPg14, kPg14Ma, kPg14Ma, kPg14Ma}, {1, 2, 3, 3, 3}},
};

const SubRatingLevel* LevelRow(int level) { return level >= 2 && level <= 6 ? &kLevels[level - 2] : nullptr; }
}  // namespace

std::span<const char16_t* const> SubRatingItems(int level, int box) {
  const SubRatingLevel* row = LevelRow(level);
  if (row == nullptr || box < 0 || box >= kSubRatingCount) return {};
  return row->items[box];
}

bool SubRatingDefaults(int level, std::array<DWORD, kSubRatingCount>& out) {
  const SubRatingLevel* row = LevelRow(level);
  // out is left untouched on failure, so the caller's selections survive.
  if (row == nullptr) return false;
  out = row->defaults;
  return true;
}

}  // namespace settings_general
