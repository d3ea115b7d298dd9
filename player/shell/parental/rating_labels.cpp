/*
 * Builds the text shown for a rating in two independent ways. ComposeRatingLabel looks up each
 * pair's abbreviation in a region table, while RatingText picks fixed texts by system and level
 * and adds US TV sub-ratings from flag bits. Both replace the label as a whole, except that
 * RatingText leaves it alone for an unknown system.
 */
#include "player/shell/parental/rating_labels.h"

#include <array>
#include <span>

#include "player/pages/settings_general/parental_tables.h"

namespace parental {
namespace {

// Indexed by V-chip level; entry 0 also serves every level outside 1 to 7.
constexpr std::array<const char16_t*, 8> kMpaaLevels = {u"-Unknown", u"-G",    u"-PG", u"-PG13",
                                                         u"-R",       u"-NC17", u"-X",  u"-NR"};
constexpr std::array<const char16_t*, 8> kUsTvLevels = {u"-None", u"-Y",  u"-Y7", u"-G",
                                                         u"-PG",   u"-14", u"-MA", u"-None"};

// The Canadian levels are the rating page's list items behind a dash.
void AppendListLevel(CString& label, std::span<const char16_t* const> items, int level) {
  if (level >= 0 && static_cast<size_t>(level) < items.size()) {
    label += u"-";
    label += items[static_cast<size_t>(level)];
  } else {
    label += u"Unknown";
  }
}

}  // namespace

CString ComposeRatingLabel(const RatingRegionTable& table, const RatingPairs& pairs, int region) {
  CString label;
  for (const auto& [dimension, value] : pairs) {
    // As unsigned numbers, negative dimensions and values become large and fail the range checks,
    // so such pairs are skipped.
    const auto d = static_cast<unsigned>(dimension), v = static_cast<unsigned>(value);
    if (d >= table.dimensions.size() || v >= table.dimensions[d].values.size()) continue;
    label += table.dimensions[d].values[v].abbreviation;
    label += u"-";
  }
  // Each abbreviation was added with a dash behind it, so the last dash is cut: "PG-L-" becomes
  // "PG-L". No dash at all means no pair was found, and the label is empty.
  const int dash = label.ReverseFind(u'-');
  label = dash < 0 ? CString() : label.Left(dash);
  if (region == 1 && !pairs.empty() && pairs.back().first == 7) label = CString(u"MPAA-") + label;
  return label;
}

bool RatingText(int system, int level, int flags, CString& label) {
  switch (system) {
    case 0:
      label = u"MPAA";
      label += level >= 1 && level <= 7 ? kMpaaLevels[static_cast<size_t>(level)] : kMpaaLevels[0];
      return true;
    case 1:
      label = u"US TV";
      label += level >= 0 && level <= 7 ? kUsTvLevels[static_cast<size_t>(level)] : u"-Unknown";
      if (flags & 0x3F) {
        if (flags & 0x02) label += u"-FV";
        // At level 2 this bit stands for fantasy violence, as in JudgeUsTvVChip.
        if (flags & 0x04) label += level == 2 ? u"-FV" : u"-V";
        if (flags & 0x08) label += u"-S";
        if (flags & 0x10) label += u"-L";
        if (flags & 0x20) label += u"-D";
      }
      return true;
    case 2:
      label = u"CA English";
      AppendListLevel(label, settings_general::kCanadaEnglishList, level);
      return true;
    case 3:
      label = u"CA French";
      AppendListLevel(label, settings_general::kCanadaFrenchList, level);
      return true;
    default:
      return false;
  }
}

}  // namespace parental
