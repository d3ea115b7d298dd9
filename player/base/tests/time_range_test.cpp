#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/win32/clock.h"
#include "player/base/time_range.h"
#include "platform/testing/scoped_time_zone.h"

namespace {

using namespace KORVAN::UTIL;

LONGLONG At(int year, int month, int day, int hour, int minute, int second = 0) {
  return MakeTime(static_cast<WORD>(year), static_cast<WORD>(month), static_cast<WORD>(day), static_cast<WORD>(hour),
                  static_cast<WORD>(minute), static_cast<WORD>(second));
}

class TimeRangeTest : public ::testing::TestWithParam<const char*> {
 protected:
  ScopedTimeZone zone_{GetParam()};
};

TEST_P(TimeRangeTest, MakeTimeFollowsDaylightSavingOfTheZone) {
  // 2024-06-12 is an ordinary day in both zones; the seventh value is ignored.
  EXPECT_EQ(MakeTime(2024, 6, 12, 10, 0, 0, 999), At(2024, 6, 12, 9, 0) + 3600);
  EXPECT_EQ(At(2024, 6, 13, 0, 0) - At(2024, 6, 12, 0, 0), 86400);
  std::time_t value = static_cast<std::time_t>(At(2024, 6, 12, 23, 59, 58));
  std::tm local{};
  localtime_r(&value, &local);
  EXPECT_EQ(local.tm_hour, 23);
  EXPECT_EQ(local.tm_min, 59);
  EXPECT_EQ(local.tm_sec, 58);
}

TEST_P(TimeRangeTest, MidnightRulesOnAnOrdinaryDay) {
  EXPECT_FALSE(EndsAfterMidnight(At(2024, 6, 12, 22, 0), 120));
  EXPECT_TRUE(EndsAfterMidnight(At(2024, 6, 12, 22, 0), 121));
  EXPECT_EQ(MinutesAfterMidnight(At(2024, 6, 12, 23, 0), 90), 30);
  EXPECT_EQ(MinutesAfterMidnight(At(2024, 6, 12, 20, 0), 60), 0);

  LONGLONG start = 0;
  INT length = -1;
  MinutesUntilMidnight(At(2024, 6, 12, 23, 0), 90, &start, &length);
  EXPECT_EQ(start, At(2024, 6, 12, 23, 0));
  EXPECT_EQ(length, 60);
  MinutesUntilMidnight(At(2024, 6, 12, 20, 0), 60, &start, &length);
  EXPECT_EQ(length, 60);

  SplitAtMidnight(At(2024, 6, 12, 23, 0, 30), 90, &start, &length);
  EXPECT_EQ(length, 30);
  EXPECT_EQ(start, At(2024, 6, 13, 0, 0, 30));

  start = 12345;
  SplitAtMidnight(At(2024, 6, 12, 20, 0), 60, &start, &length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(start, 12345);  // untouched
}

TEST_P(TimeRangeTest, TimeOfDayComparisonsIgnoreDateAndSeconds) {
  EXPECT_TRUE(TimeOfDayBefore(At(2024, 6, 20, 9, 59, 59), At(2024, 6, 12, 10, 0)));
  EXPECT_FALSE(TimeOfDayBefore(At(2024, 6, 12, 10, 0, 59), At(2024, 6, 20, 10, 0, 0)));
  EXPECT_TRUE(TimeOfDayNotAfter(At(2024, 6, 12, 10, 0, 59), At(2024, 6, 20, 10, 0, 0)));
  EXPECT_FALSE(TimeOfDayNotAfter(At(2024, 6, 12, 10, 1), At(2024, 6, 20, 10, 0)));
  EXPECT_EQ(AddMinutes(At(2024, 6, 12, 10, 0), -90), At(2024, 6, 12, 8, 30));
}

struct ClockCase {
  int hourA, minuteA, lengthA, hourB, minuteB, lengthB;
  INT overlap;
};

TEST_P(TimeRangeTest, ClockOverlapTable) {
  const ClockCase cases[] = {
      {10, 0, 60, 11, 0, 30, 0},   // A ends as B starts
      {10, 0, 61, 11, 0, 30, 1},
      {23, 0, 120, 0, 30, 30, 1},  // A comes round past midnight into B
      {23, 0, 90, 0, 30, 30, 0},   // A is over before B
      {8, 0, 0, 8, 0, 0, 1},       // same start minute always overlaps
      {8, 0, 0, 8, 1, 0, 0},
      {23, 0, 60, 23, 30, 30, 1},  // both end at 24:00
      {22, 0, 60, 23, 0, 60, 0},
      {22, 0, 180, 23, 30, 180, 1},  // both past midnight
      {1, 0, 30, 23, 0, 150, 1},     // B wraps onto A
      {1, 0, 30, 23, 0, 120, 0},     // B wraps, ends as A starts
  };
  for (const ClockCase& c : cases) {
    // B on another date: only the clock counts.
    const LONGLONG a = At(2024, 6, 12, c.hourA, c.minuteA);
    const LONGLONG b = At(2024, 6, 3, c.hourB, c.minuteB);
    EXPECT_EQ(TimeRangesOverlap(a, c.lengthA, b, c.lengthB), c.overlap)
        << c.hourA << ":" << c.minuteA << "+" << c.lengthA << " vs " << c.hourB << ":" << c.minuteB << "+" << c.lengthB;
    EXPECT_EQ(TimeRangesOverlap(b, c.lengthB, a, c.lengthA), c.overlap) << "exchanged";
  }
}

TEST_P(TimeRangeTest, DatedOverlapComparesFullTimes) {
  EXPECT_EQ(DatedRangesOverlap(At(2024, 6, 12, 10, 0), 60, At(2024, 6, 13, 10, 0), 60), 0);
  EXPECT_EQ(DatedRangesOverlap(At(2024, 6, 12, 10, 0), 60, At(2024, 6, 12, 11, 0), 30), 0);
  EXPECT_EQ(DatedRangesOverlap(At(2024, 6, 12, 11, 0), 30, At(2024, 6, 12, 10, 0), 60), 0);
  EXPECT_EQ(DatedRangesOverlap(At(2024, 6, 12, 10, 0), 60, At(2024, 6, 12, 10, 59, 59), 30), 1);
  EXPECT_EQ(DatedRangesOverlap(At(2024, 6, 12, 23, 0), 120, At(2024, 6, 13, 0, 30), 10), 1);
  EXPECT_EQ(DatedRangesOverlap(At(2024, 6, 12, 10, 0), 600, At(2024, 6, 12, 11, 0), 10), 1);  // B inside A
}

struct WeekCase {
  const char* name;
  int hourA, minuteA, lengthA;
  INT weekA[7];
  int hourB, minuteB, lengthB;
  INT weekB[7];
  INT overlap;
};

TEST_P(TimeRangeTest, WeeklyOverlapTable) {
  const WeekCase cases[] = {
      {"last day runs into first", 23, 30, 60, {0, 0, 0, 0, 0, 0, 1}, 0, 0, 30, {1, 0, 0, 0, 0, 0, 0}, 1},
      {"runs into a day B is not on", 23, 30, 60, {0, 0, 0, 0, 0, 0, 1}, 0, 0, 30, {0, 1, 0, 0, 0, 0, 0}, 0},
      {"B runs into A's day", 0, 0, 30, {0, 0, 1, 0, 0, 0, 0}, 23, 0, 120, {0, 1, 0, 0, 0, 0, 0}, 1},
      {"same days, apart", 10, 0, 60, {1, 1, 1, 1, 1, 0, 0}, 12, 0, 60, {0, 0, 0, 0, 1, 1, 1}, 0},
      {"one common day", 10, 0, 60, {1, 0, 0, 0, 0, 0, 0}, 10, 30, 60, {1, 0, 0, 0, 0, 0, 0}, 1},
      {"no common day", 10, 0, 60, {1, 0, 1, 0, 1, 0, 0}, 10, 30, 60, {0, 1, 0, 1, 0, 1, 0}, 0},
      // Both run on days 0 and 1: A from day 0's evening still runs at day 1's 00:00.
      {"evening carries into common day", 23, 30, 60, {1, 1, 0, 0, 0, 0, 0}, 0, 0, 30, {1, 1, 0, 0, 0, 0, 0}, 1},
      {"carried part ends before B", 23, 30, 60, {1, 1, 0, 0, 0, 0, 0}, 0, 30, 30, {1, 1, 0, 0, 0, 0, 0}, 0},
      {"no day at all", 10, 0, 60, {0, 0, 0, 0, 0, 0, 0}, 10, 0, 60, {1, 1, 1, 1, 1, 1, 1}, 0},
  };
  for (const WeekCase& c : cases) {
    const LONGLONG a = At(2024, 6, 12, c.hourA, c.minuteA);
    const LONGLONG b = At(2024, 6, 5, c.hourB, c.minuteB);
    EXPECT_EQ(WeeklyRangesOverlap(a, c.lengthA, c.weekA, b, c.lengthB, c.weekB), c.overlap) << c.name;
    EXPECT_EQ(WeeklyRangesOverlap(b, c.lengthB, c.weekB, a, c.lengthA, c.weekA), c.overlap) << c.name << " exchanged";
  }
}

TEST_P(TimeRangeTest, CurrentTimeQueriesReadTheClock) {
  VirtualClock clock(At(2024, 6, 12, 14, 25, 40) * 1000);
  EXPECT_EQ(CurrentMonth(), 6);
  EXPECT_EQ(MinutesSinceMidnight(), 14 * 60 + 25);
  EXPECT_FALSE(IsPast(ClockNow()));
  EXPECT_TRUE(IsPast(ClockNow() - 1));
  EXPECT_FALSE(IsPast(ClockNow() + 60));
  clock.Advance(20 * 60 * 1000);
  EXPECT_EQ(MinutesSinceMidnight(), 14 * 60 + 45);
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeRangeTest, ::testing::Values("America/New_York", "Europe/Berlin", "UTC"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name) {
                             if (ch == '/') ch = '_';
                           }
                           return name;
                         });

// Daylight-saving change days read the local clock of each time.
class DaylightSavingTest : public ::testing::Test {};

TEST_F(DaylightSavingTest, NewYorkSpringForward) {
  ScopedTimeZone zone("America/New_York");
  // 2024-03-10 02:00 EST jumps to 03:00 EDT: the day has 23 hours.
  EXPECT_EQ(At(2024, 3, 10, 3, 0) - At(2024, 3, 10, 1, 0), 3600);
  EXPECT_EQ(At(2024, 3, 11, 0, 0) - At(2024, 3, 10, 0, 0), 23 * 3600);

  // 01:30 + 60 minutes ends at 03:30 on the clock, so it meets a range at 03:00.
  EXPECT_EQ(TimeRangesOverlap(At(2024, 3, 10, 1, 30), 60, At(2024, 3, 10, 3, 0), 30), 1);
  EXPECT_EQ(TimeRangesOverlap(At(2024, 3, 12, 1, 30), 60, At(2024, 3, 12, 3, 0), 30), 0);

  // Crossing the change night: 23:30 EST + 4 hours is 04:30 EDT. The part after midnight
  // starts at the calendar midnight and runs the 210 real minutes to the end.
  LONGLONG start = 0;
  INT length = 0;
  SplitAtMidnight(At(2024, 3, 9, 23, 30), 240, &start, &length);
  EXPECT_EQ(start, At(2024, 3, 10, 0, 0));
  EXPECT_EQ(length, 210);
  EXPECT_EQ(AddMinutes(start, length), AddMinutes(At(2024, 3, 9, 23, 30), 240));
  EXPECT_TRUE(EndsAfterMidnight(At(2024, 3, 9, 23, 30), 31));
  EXPECT_EQ(MinutesAfterMidnight(At(2024, 3, 9, 23, 30), 240), 210);

  // 23 hours from 01:00 ends at 01:00 of the next day, but by the clock rule it stays in its day.
  EXPECT_FALSE(EndsAfterMidnight(At(2024, 3, 10, 1, 0), 23 * 60));
  EXPECT_EQ(DatedRangesOverlap(At(2024, 3, 10, 1, 0), 23 * 60, At(2024, 3, 11, 0, 30), 10), 1);
}

TEST_F(DaylightSavingTest, NewYorkFallBack) {
  ScopedTimeZone zone("America/New_York");
  // 2024-11-03 02:00 EDT falls back to 01:00 EST: the day has 25 hours.
  EXPECT_EQ(At(2024, 11, 4, 0, 0) - At(2024, 11, 3, 0, 0), 25 * 3600);

  LONGLONG start = 0;
  INT length = 0;
  // 23:00 EDT + 4 hours is 02:00 EST, three real hours after midnight.
  SplitAtMidnight(At(2024, 11, 2, 23, 0), 240, &start, &length);
  EXPECT_EQ(start, At(2024, 11, 3, 0, 0));
  EXPECT_EQ(length, 180);

  MinutesUntilMidnight(At(2024, 11, 2, 23, 0), 240, &start, &length);
  EXPECT_EQ(length, 60);

  // Weekly: A on day 0 at 23:00 for 4 hours reaches 02:00 of day 1 on the clock.
  const INT weekA[7] = {1, 0, 0, 0, 0, 0, 0};
  const INT weekB[7] = {0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(WeeklyRangesOverlap(At(2024, 11, 2, 23, 0), 240, weekA, At(2024, 11, 3, 1, 30), 30, weekB), 1);
  EXPECT_EQ(WeeklyRangesOverlap(At(2024, 11, 2, 23, 0), 240, weekA, At(2024, 11, 3, 2, 0), 30, weekB), 0);
}

TEST_F(DaylightSavingTest, BerlinFallBackComparesClockAndCalendar) {
  ScopedTimeZone zone("Europe/Berlin");
  // 2024-10-27 03:00 CEST falls back to 02:00 CET.
  const LONGLONG a = At(2024, 10, 27, 1, 30);  // runs 90 minutes, to 02:00 CET on the clock
  const LONGLONG b = a + 3600;                  // 02:30 CEST, the first 02:30 of the night
  EXPECT_EQ(TimeRangesOverlap(a, 90, b, 30), 0);  // on the clock A ends at 02:00
  EXPECT_EQ(DatedRangesOverlap(a, 90, b, 30), 1);  // in real time B starts inside A
  EXPECT_EQ(At(2024, 10, 28, 0, 0) - At(2024, 10, 27, 0, 0), 25 * 3600);
}

TEST_F(DaylightSavingTest, BerlinSpringForward) {
  ScopedTimeZone zone("Europe/Berlin");
  // 2024-03-31 02:00 CET jumps to 03:00 CEST.
  LONGLONG start = 0;
  INT length = 0;
  SplitAtMidnight(At(2024, 3, 30, 22, 0), 300, &start, &length);  // ends 04:00 CEST
  EXPECT_EQ(length, 180);
  EXPECT_EQ(start, At(2024, 3, 31, 0, 0));
  EXPECT_EQ(TimeRangesOverlap(At(2024, 3, 31, 1, 0), 90, At(2024, 3, 31, 3, 0), 30), 1);
}

}  // namespace
