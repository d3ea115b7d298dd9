// The scan rules on their own: plan, offsets and modulations by signal type, progress steps and
// the all-frequency sweep's walk over a plan with a gap.
#include <gtest/gtest.h>

#include "player/pages/scan/scan_rules.h"

namespace scan_rules_test {

namespace {

using namespace scan_rules;

TEST(ScanRulesTest, AtscSignalTypeChoosesPlanModulationsAndScheme) {
  struct Case {
    DWORD type, country;
    bool cable;
    int plan, scanType;
    size_t modulations;
  };
  static constexpr Case kCases[] = {
      {0, 1, true, 8, 0, 1},  {1, 1, false, 9, 1, 2}, {5, 82, false, 9, 5, 1}, {5, 1, true, 8, 0, 1},
      {2, 1, true, 9, 2, 2},  {3, 1, true, 9, 3, 2},  {4, 1, true, 9, 4, 2},   {2, 44, false, 8, 0, 1},
      {4, 44, false, 8, 0, 1}, {7, 1, true, 8, 0, 1},
  };
  for (const Case& c : kCases) {
    const AtscScan scan = ChooseAtscScan(c.type, c.country, c.cable);
    EXPECT_EQ(scan.planSource, c.plan) << c.type << " in " << c.country;
    EXPECT_EQ(scan.scanType, c.scanType) << c.type << " in " << c.country;
    ASSERT_EQ(scan.modulations.size(), c.modulations) << c.type << " in " << c.country;
    // 64-QAM before 256-QAM, so a 64-QAM lock never tries 256-QAM.
    if (c.modulations == 2) {
      EXPECT_EQ(scan.modulations[0], kQam64);
      EXPECT_EQ(scan.modulations[1], kQam256);
    } else {
      EXPECT_EQ(scan.modulations[0], kVsb8);
    }
  }
}

TEST(ScanRulesTest, CableSchemesOffsetByChannel) {
  struct Case {
    int scheme, channel;
    LONG offset;
  };
  static constexpr Case kCases[] = {{0, 5, 0},     {1, 6, 0},    {2, 5, 750}, {2, 6, 750}, {2, 7, -1250},
                                    {2, 14, -1250}, {3, 6, 2000}, {3, 8, 0},   {5, 7, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(AtscOffset(c.scheme, c.channel), c.offset) << c.scheme << "/" << c.channel;
    EXPECT_EQ(AnalogOffset(c.scheme, c.channel), c.scheme == 2 || c.scheme == 3 ? c.offset : 0);
  }
}

TEST(ScanRulesTest, AnalogSignalTypeChoosesInputPlanAndScheme) {
  struct Case {
    DWORD type;
    bool cable, scans;
    int input, plan, scheme;
  };
  static constexpr Case kCases[] = {
      {0, true, true, 1, 2, 0},  {1, false, true, 2, 1, 1}, {2, true, true, 2, 1, 2},  {3, true, true, 2, 1, 3},
      {4, true, true, 2, 1, 4},  {5, true, true, 2, 1, 0},  {5, false, true, 2, 3, 0}, {2, false, false, 0, 0, 0},
      {4, false, false, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    const AnalogScan scan = ChooseAnalogScan(c.type, c.cable);
    EXPECT_EQ(scan.scans, c.scans) << c.type;
    if (!c.scans) continue;
    EXPECT_EQ(scan.tunerInput, c.input) << c.type;
    EXPECT_EQ(scan.planKind, c.plan) << c.type;
    EXPECT_EQ(scan.scheme, c.scheme) << c.type;
  }
}

TEST(ScanRulesTest, DeviceReportsBecomeSteps) {
  struct Case {
    int last, now, steps;
  };
  static constexpr Case kCases[] = {{10, 40, 30}, {10, 25, 15}, {25, 25, 0}, {40, 10, 0}, {0, 100, 100}};
  for (const Case& c : kCases) EXPECT_EQ(ProgressSteps(c.last, c.now), c.steps) << c.last << "->" << c.now;
  EXPECT_EQ(TvSystemIndex(u"NTSC_M"), 0);
  EXPECT_EQ(TvSystemIndex(u"PAL_BG"), 1);
  EXPECT_EQ(TvSystemIndex(u"SECAM_L"), 2);
}

KORVAN::PROGRAM::PlanChannel Entry(INT channel, LONG khz, LONG mhz) {
  KORVAN::PROGRAM::TuningInfo tuning;
  tuning.frequency = khz;
  tuning.bandwidth = mhz;
  return {channel, tuning};
}

// A VHF channel, then UHF channels 300 MHz above: after the VHF band the sweep lands on its own
// 500 kHz step at or below the first UHF channel's lower edge, and the progress counts the gap.
TEST(ScanRulesTest, SweepJumpsAPlanGapOnItsOwnStep) {
  const KORVAN::PROGRAM::PlanChannelList plan = {Entry(5, 177500, 7), Entry(21, 474000, 8), Entry(22, 482000, 8)};
  Sweep sweep;
  int total = 0;
  ASSERT_TRUE(StartSweep(plan, &sweep, &total));
  EXPECT_EQ(sweep.frequency, 170500);
  EXPECT_EQ(sweep.end, 490000);
  EXPECT_EQ(total, (490000 - 170500) / 500 + 1);
  int posted = 0, tunings = 0;
  std::vector<LONG> tuned;
  while (true) {
    tuned.push_back(sweep.frequency);
    ++tunings;
    const bool locked = sweep.frequency == 177500 || sweep.frequency == 474000;
    posted += 1 + AdvanceSweep(plan, locked, &sweep);
    if (sweep.frequency >= sweep.end || tunings > 2000) break;
  }
  // Every step of the band is accounted for, whether tuned or skipped (a lock counts its own
  // tuning beside the steps it skips: one more per lock).
  EXPECT_LE(posted, total + 2);
  EXPECT_GE(posted, total - 16);
  // Nothing is tuned inside the gap.
  for (LONG f : tuned) EXPECT_FALSE(f > 185000 && f < 466000) << f;
  // After the lock at 474000 the rest of that channel is skipped.
  for (LONG f : tuned) EXPECT_FALSE(f > 474000 && f < 482000) << f;
  Sweep empty;
  EXPECT_FALSE(StartSweep({}, &empty, &total));
}

}  // namespace

}  // namespace scan_rules_test
