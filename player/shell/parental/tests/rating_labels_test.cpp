// Rating labels: an ATSC rating's from its table, an analog rating's from the fixed texts.
#include <gtest/gtest.h>

#include <string>

#include "player/shell/parental/rating_labels.h"

namespace rating_labels_test {

namespace {

using parental::RatingPairs;

// Region 1 laid out as broadcast: dimension 0 entire audience ... 7 MPAA, two values each but
// for dimension 7 with nine.
RatingRegionTable UsTable() {
  RatingRegionTable table;
  table.region = 1;
  for (int d = 0; d < 8; ++d) {
    RatingDimension dimension;
    // Dimension 7 needs values up to 8 for the MPAA rows; with two values elsewhere, a pair such
    // as {2, 5} is out of range.
    const int count = d == 7 ? 9 : 2;
    for (int v = 0; v < count; ++v) {
      // The abbreviation spells its own position, so D74 is value 4 of dimension 7 and an expected
      // label shows which pairs were used. One character per index works only for 0 to 9.
      dimension.values.push_back({CString((u"D" + std::u16string(1, char16_t(u'0' + d)) +
                                           std::u16string(1, char16_t(u'0' + v))).c_str()),
                                  CString(u"text")});
    }
    dimension.valueCount = count;
    table.dimensions.push_back(dimension);
  }
  table.dimensionCount = 8;
  return table;
}

TEST(RatingLabelTest, PairsOutsideTheTableAreLeftOutAndMpaaLeads) {
  struct Case {
    RatingPairs pairs;
    int region;
    const char16_t* label;
  };
  // The prefix depends on the last pair and on region 1: {0, 1} then {7, 4} gets MPAA, while the
  // reverse order or region 2 does not.
  const Case kCases[] = {
      {{{0, 1}}, 1, u"D01"},
      {{{0, 1}, {2, 1}}, 1, u"D01-D21"},
      {{{0, 1}, {8, 0}, {2, 5}, {-1, 0}, {0, -1}}, 1, u"D01"},
      {{{8, 0}}, 1, u""},
      {{}, 1, u""},
      {{{7, 4}}, 1, u"MPAA-D74"},
      {{{0, 1}, {7, 4}}, 1, u"MPAA-D01-D74"},
      {{{0, 1}, {7, 40}}, 1, u"MPAA-D01"},  // the last pair names the system even out of range
      {{{7, 4}, {0, 1}}, 1, u"D74-D01"},
      {{{7, 4}}, 2, u"D74"},
  };
  const RatingRegionTable table = UsTable();
  for (const Case& c : kCases) {
    // The failure text gives the label's length, as a char16_t string cannot be streamed to a
    // narrow stream.
    EXPECT_EQ(parental::ComposeRatingLabel(table, c.pairs, c.region), CString(c.label)) << std::u16string(c.label).size();
  }
}

// A label ending in a dash of its own keeps the text before the last dash.
TEST(RatingLabelTest, AbbreviationWithDashIsCutAtTheLastDash) {
  RatingRegionTable table;
  // The expected label is the whole TV-Y7, not TV, so the dash inside the abbreviation must
  // survive the cut.
  table.dimensions.push_back({FALSE, CString(u"x"), 1, {{CString(u"TV-Y7"), CString(u"")}}});
  EXPECT_EQ(parental::ComposeRatingLabel(table, {{0, 0}}, 5), CString(u"TV-Y7"));
}

TEST(RatingLabelTest, AnalogRatingTexts) {
  struct Case {
    int system, level, flags;
    bool known;
    const char16_t* label;
  };
  // Flag texts follow the bits upwards: 0x3E gives FV, V, S, L, D from 0x02 to 0x20. Bits 0x01 and
  // 0x40 add nothing. A level outside a known system still counts as known and gets an Unknown
  // text.
  constexpr Case kCases[] = {
      {0, 1, 0, true, u"MPAA-G"},        {0, 3, 0, true, u"MPAA-PG13"},      {0, 5, 0, true, u"MPAA-NC17"},
      {0, 7, 0, true, u"MPAA-NR"},       {0, 0, 0, true, u"MPAA-Unknown"},   {0, 8, 0, true, u"MPAA-Unknown"},
      {1, 0, 0, true, u"US TV-None"},    {1, 2, 0x06, true, u"US TV-Y7-FV-FV"}, {1, 4, 0x04, true, u"US TV-PG-V"},
      {1, 5, 0x3E, true, u"US TV-14-FV-V-S-L-D"}, {1, 6, 0x01, true, u"US TV-MA"}, {1, 7, 0, true, u"US TV-None"},
      {1, 8, 0, true, u"US TV-Unknown"}, {1, 3, 0x40, true, u"US TV-G"},     {2, 0, 0, true, u"CA English-E"},
      {2, 2, 0, true, u"CA English-C8+"}, {2, 6, 0, true, u"CA English-18+"}, {2, 7, 0, true, u"CA EnglishUnknown"},
      {3, 2, 0, true, u"CA French-8 ans+"}, {3, 5, 0, true, u"CA French-18 ans+"}, {3, 6, 0, true, u"CA FrenchUnknown"},
      {3, -1, 0, true, u"CA FrenchUnknown"}, {4, 1, 0, false, u"before"},   {-1, 1, 0, false, u"before"},
  };
  for (const Case& c : kCases) {
    // The starting text shows that an unknown system leaves the label untouched.
    CString label(u"before");
    EXPECT_EQ(parental::RatingText(c.system, c.level, c.flags, label), c.known) << c.system << " " << c.level;
    EXPECT_EQ(label, CString(c.label)) << c.system << " " << c.level << " " << c.flags;
  }
}

}  // namespace

}  // namespace rating_labels_test
