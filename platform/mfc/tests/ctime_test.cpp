/*
 * Checks time values, spans and formatting against known UTC seconds. A time is built from local
 * fields but compared and subtracted as seconds, so tests that depend on the zone set it before
 * they build a time. The Berlin cases cover the hour skipped in spring and the hour repeated in
 * autumn. The last test replaces the system clock with a virtual one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/mfc/ctime.h"
#include "platform/win32/clock.h"
#include "platform/testing/scoped_time_zone.h"

namespace {

TEST(CTimeTest, SplitsIntoLocalFields) {
  ScopedTimeZone zone("Europe/Berlin");
  CTime time(2026, 12, 24, 18, 30, 15);
  EXPECT_EQ(time.GetYear(), 2026);
  EXPECT_EQ(time.GetMonth(), 12);
  EXPECT_EQ(time.GetDay(), 24);
  EXPECT_EQ(time.GetHour(), 18);
  EXPECT_EQ(time.GetMinute(), 30);
  EXPECT_EQ(time.GetSecond(), 15);
  EXPECT_EQ(time.GetDayOfWeek(), 5);  // Thursday; 1 is Sunday
  EXPECT_EQ(time.GetTime(), 1798133415);  // 17:30:15 UTC
}

TEST(CTimeTest, FollowsDaylightSavingAcrossTheSpringChange) {
  ScopedTimeZone zone("Europe/Berlin");
  // 29 March 2026: clocks go from 02:00 CET to 03:00 CEST.
  CTime before(2026, 3, 29, 1, 30, 0);
  CTime after(2026, 3, 29, 3, 30, 0);
  // The wall clock readings are two hours apart, but one of those hours does not exist that day.
  EXPECT_EQ((after - before).GetTotalSeconds(), 3600);
  EXPECT_EQ(before.GetTime(), 1774744200);  // 00:30 UTC
  // The span is added to the seconds, not to the hour field, so 01:30 plus one hour reads 03:30.
  CTime later = before + CTimeSpan(0, 1, 0, 0);
  EXPECT_EQ(later.GetHour(), 3);
  EXPECT_EQ(later.GetMinute(), 30);
  EXPECT_EQ(later.Format(u"%Z"), u"CEST");
  EXPECT_EQ(before.Format(u"%Z"), u"CET");
}

TEST(CTimeTest, DaylightFlagChoosesBetweenTheTwoAutumnHours) {
  ScopedTimeZone zone("Europe/Berlin");
  // 25 October 2026: 02:30 happens twice.
  CTime summer(2026, 10, 25, 2, 30, 0, 1);
  // The last argument settles the ambiguity: 1 gives 00:30 UTC and 0 gives 01:30 UTC.
  CTime winter(2026, 10, 25, 2, 30, 0, 0);
  EXPECT_EQ((winter - summer).GetTotalSeconds(), 3600);
  EXPECT_EQ(summer.GetHour(), 2);
  EXPECT_EQ(winter.GetHour(), 2);
}

TEST(CTimeTest, FormatUsesStrftimeCodes) {
  ScopedTimeZone zone("UTC");
  CTime time(2027, 1, 5, 7, 8, 9);
  EXPECT_EQ(time.Format(u"%Y-%m-%d %H:%M:%S"), u"2027-01-05 07:08:09");
  EXPECT_EQ(time.Format(u"%a %d.%m.%y"), u"Tue 05.01.27");
  // strftime returns 0 both for an empty result and for a buffer that is too small, so an empty
  // format is a case of its own.
  EXPECT_EQ(time.Format(u""), u"");
  EXPECT_EQ(CTime(0).FormatGmt(u"%Y%m%d"), u"19700101");
}

TEST(CTimeTest, SpanSplitsIntoDaysHoursMinutesSeconds) {
  CTimeSpan span(2, 3, 4, 5);
  EXPECT_EQ(span.GetDays(), 2);
  EXPECT_EQ(span.GetHours(), 3);
  EXPECT_EQ(span.GetMinutes(), 4);
  EXPECT_EQ(span.GetSeconds(), 5);
  EXPECT_EQ(span.GetTotalMinutes(), 2 * 1440 + 3 * 60 + 4);
}

TEST(CTimeTest, CurrentTimeComesFromTheSystemClock) {
  // The virtual clock counts milliseconds, so advancing it by 90 * 1000 adds 90 to the seconds.
  VirtualClock clock(1798133415000);
  EXPECT_EQ(CTime::GetCurrentTime().GetTime(), 1798133415);
  clock.Advance(90 * 1000);
  EXPECT_EQ(CTime::GetCurrentTime().GetTime(), 1798133505);
}

}  // namespace
