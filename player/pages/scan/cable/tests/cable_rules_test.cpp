// The cable scan's rules as tables: the settings record's defaults, the device mask, the plan's
// modulations, where a service goes and which ranges can be scanned.
#include <gtest/gtest.h>

#include "player/pages/scan/cable/dvbc_rules.h"

namespace cable_rules_test {

namespace {

using namespace dvbc_rules;

TEST(CableRules, SettingsRecordDefaults) {
  const DvbcInfo info;
  EXPECT_EQ(info.enabled, 0);
  EXPECT_EQ(info.frequencyStart, 300000);
  EXPECT_EQ(info.frequencyEnd, 850000);
  EXPECT_EQ(info.symbolRateStart, 3420);
  EXPECT_EQ(info.symbolRateEnd, 6960);
  EXPECT_EQ(info.frequencyStep, 200);
  EXPECT_EQ(info.modulation, 0);
  EXPECT_TRUE(IsBlindScan(info));
  // The default stepped grid at one frequency: every 1 kS/s from 3420 to 6960.
  DvbcInfo one = info;
  one.frequencyEnd = one.frequencyStart;
  EXPECT_EQ(SymbolRateSteps(one), 3541);
  EXPECT_EQ(FrequencySteps(one), 1);
}

TEST(CableRules, ModulationMaskAndValues) {
  struct Case {
    INT modulation, mask;
  };
  constexpr Case kMasks[] = {{-1, 0},    {1, 0x02},  {2, 0x04}, {3, 0x08}, {7, 0x10},
                             {11, 0x20}, {15, 0x40}, {19, 0x80}, {0, -1},  {4, -1}};
  for (const Case& c : kMasks) EXPECT_EQ(ModulationMask(c.modulation), c.mask) << c.modulation;
  struct Qam {
    INT qam;
    LONG modulation;
  };
  constexpr Qam kQams[] = {{16, 1}, {32, 2}, {64, 3}, {128, 7}, {256, 11}, {512, 0}, {0, 0}};
  for (const Qam& c : kQams) EXPECT_EQ(ModulationOfQam(c.qam), c.modulation) << c.qam;
  struct Position {
    INT modulation;
    int position;
  };
  constexpr Position kPositions[] = {{1, 0}, {2, 1}, {3, 2}, {7, 3}, {11, 4}, {15, -1}, {0, -1}, {-1, -1}};
  for (const Position& c : kPositions) EXPECT_EQ(ListPosition(c.modulation), c.position) << c.modulation;
}

TEST(CableRules, ServicesGoToTheirKindsList) {
  struct Case {
    LONG value;
    bool dvbType;  // a DVB service type (blind scan) rather than a service kind
    int onTvPage, onRadioPage;
  };
  constexpr Case kCases[] = {
      {2, false, 1, 2}, {7, false, 1, 2}, {4, false, 2, 1}, {5, false, 0, 0}, {6, false, 0, 0}, {0, false, 0, 0},
      {1, true, 1, 2},  {22, true, 1, 2}, {2, true, 2, 1},  {12, true, 0, 0}, {25, true, 0, 0}, {0, true, 0, 0},
  };
  for (const Case& c : kCases) {
    auto list = [&](bool radio) { return c.dvbType ? ListOfDvbServiceType(c.value, radio) : ListOfServiceKind(c.value, radio); };
    EXPECT_EQ(list(false), c.onTvPage) << c.value << " dvb " << c.dvbType;
    EXPECT_EQ(list(true), c.onRadioPage) << c.value << " dvb " << c.dvbType;
  }
}

TEST(CableRules, RangesThatCanBeScanned) {
  struct Case {
    INT fStart, fEnd, step, rStart, rEnd;
    int fault;
    INT frequencies, rates;
    bool blind;
  };
  constexpr Case kCases[] = {
      {346000, 347000, 200, 6900, 6900, 0, 6, 1, false},     // 1000 kHz at 200: six frequencies
      {346000, 346000, 200, 6000, 6999, 0, 1, 1000, false},  // one frequency, a kS/s at a time
      {346000, 346000, 0, 6900, 6900, 0, 1, 1, false},       // one frequency needs no step
      {346000, 347000, 0, 6900, 6900, 1, 0, 0, false},       // a range with a zero step never ends
      {346000, 347000, -200, 6900, 6900, 1, 0, 0, false},
      {347000, 346000, 200, 6900, 6900, 2, 0, 0, false},     // an end below its start wraps
      {346000, 346000, 200, 6900, 6800, 2, 0, 0, false},
      {300000, 850000, 200, 3420, 6960, 0, 2751, 3541, true},
  };
  for (const Case& c : kCases) {
    DvbcInfo info;
    info.frequencyStart = c.fStart;
    info.frequencyEnd = c.fEnd;
    info.frequencyStep = c.step;
    info.symbolRateStart = c.rStart;
    info.symbolRateEnd = c.rEnd;
    EXPECT_EQ(RangeFault(info), c.fault) << c.fStart << "-" << c.fEnd << "/" << c.step;
    EXPECT_EQ(FrequencySteps(info), c.frequencies) << c.fStart << "-" << c.fEnd << "/" << c.step;
    EXPECT_EQ(SymbolRateSteps(info), c.rates) << c.rStart << "-" << c.rEnd;
    EXPECT_EQ(IsBlindScan(info), c.blind) << c.fStart << "-" << c.fEnd;
  }
}

}  // namespace

}  // namespace cable_rules_test
