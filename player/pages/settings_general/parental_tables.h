// The rating page's and the sub-rating page's lists, defaults and description string ids, and
// the records stored under the VChip key.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/win32/types.h"

namespace settings_general {

// The DownloadDim record of one downloadable rating dimension (52 bytes, little-endian).
struct DownloadDimRecord {
  DWORD kept[2];        // written back unchanged
  DWORD selectedIndex;  // combo presentation: values above it are blocked
  DWORD blocked[10];    // check-box presentation: 1 = value blocked
};
static_assert(sizeof(DownloadDimRecord) == 52);
static_assert(offsetof(DownloadDimRecord, selectedIndex) == 8);
static_assert(offsetof(DownloadDimRecord, blocked) == 12);

inline constexpr int kMpaaCount = 7;
inline constexpr int kAustraliaCountry = 61;

// Item texts of the rating lists.
inline constexpr std::array<const char16_t*, 7> kUsTvList = {u"None", u"TV-Y", u"TV-Y7", u"TV-G",
                                                              u"TV-PG", u"TV-14", u"TV-MA"};
inline constexpr std::array<const char16_t*, 7> kAustraliaList = {
    u"Block All",          u"Block G and above",  u"Block PG and above", u"Block M and above",
    u"Block MA and above", u"Block AV and above", u"Block R and above"};
inline constexpr std::array<const char16_t*, kMpaaCount> kMpaaList = {u"G", u"PG", u"PG-13", u"R",
                                                                       u"NC-17", u"X", u"NR"};
inline constexpr std::array<const char16_t*, 7> kCanadaEnglishList = {u"E", u"C", u"C8+", u"G",
                                                                       u"PG", u"14+", u"18+"};
inline constexpr std::array<const char16_t*, 6> kCanadaFrenchList = {u"E", u"G", u"8 ans+",
                                                                      u"13 ans+", u"16 ans+", u"18 ans+"};
// NC-17 and X carry the same text.
inline constexpr std::array<const char16_t*, kMpaaCount> kMpaaDescriptions = {
    u"Suitable for all Ages",
    u"Parental Guidance Suggested",
    u"Parents Strongly Cautioned",
    u"Restricted, under 17 must be accompanied by adult",
    u"No One 17 and Under Admitted",
    u"No One 17 and Under Admitted",
    u"Not Rated by MPAA"};

// The list of mode 0 by country code (empty for a country other than 1 and 61).
std::span<const char16_t* const> UsTvListFor(unsigned countryCode);
// The "VChipRating" default by country code.
inline DWORD DefaultUsTvLevel(unsigned countryCode) { return countryCode == kAustraliaCountry ? 2 : 3; }

// The description string id of a combo index in modes 0, 2 and 3; 0 leaves the label empty.
int DescriptionStringId(int mode, unsigned countryCode, int index);

// The sub-rating page: the five boxes FV, D, L, S, V.
inline constexpr int kSubRatingCount = 5;
inline constexpr int kSubRatingNoneString = 561;
// The items after item 0 (string 561) of box k at a level; empty outside levels 2 to 6.
std::span<const char16_t* const> SubRatingItems(int level, int box);
// The default row of a level; false for a level without one (the selections stay as they are).
bool SubRatingDefaults(int level, std::array<DWORD, kSubRatingCount>& out);
// D, L, S and V take part only from level 4 up.
inline bool SubRatingContentBoxesEnabled(int level) { return level >= 4 && level <= 6; }

}  // namespace settings_general
