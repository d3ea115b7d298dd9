// Calendar times (seconds since 1970, read in local time) and schedule ranges given as a start
// and a length in whole minutes: midnight tests and splits, and overlap tests on the calendar,
// on the clock of one day and over a week.
#pragma once

#include "platform/win32/types.h"

namespace KORVAN::UTIL {

inline constexpr INT kMinutesPerDay = 1440;

// Local date and time to a calendar time; the system decides daylight saving. The last
// argument is accepted and ignored. -1 when the date cannot be represented.
LONGLONG MakeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD unused = 0);
INT CurrentMonth();
// Local hour × 60 + minute now; 0 when the local time cannot be read.
INT MinutesSinceMidnight();
bool IsPast(LONGLONG time);
LONGLONG AddMinutes(LONGLONG time, INT minutes);

// Local hour × 60 + minute of a time (seconds ignored); 0 when it cannot be read.
INT TimeOfDay(LONGLONG time);

// A range ending exactly at 24:00 does not run past midnight.
bool EndsAfterMidnight(LONGLONG start, INT length);
INT MinutesAfterMidnight(LONGLONG start, INT length);
// The part of the range before midnight.
void MinutesUntilMidnight(LONGLONG start, INT length, LONGLONG* outStart, INT* outLength);
// The part after midnight: from the midnight it crosses (with the seconds of its end) to its
// end. Length 0 (and outStart untouched) when the range stays in its day.
void SplitAtMidnight(LONGLONG start, INT length, LONGLONG* outStart, INT* outLength);

bool TimeOfDayBefore(LONGLONG x, LONGLONG y);
bool TimeOfDayNotAfter(LONGLONG x, LONGLONG y);

// 1 when the ranges overlap on the clock of a day, whatever their dates.
INT TimeRangesOverlap(LONGLONG startA, INT lengthA, LONGLONG startB, INT lengthB);
// 1 when the ranges overlap on the calendar.
INT DatedRangesOverlap(LONGLONG startA, INT lengthA, LONGLONG startB, INT lengthB);
// Week flags: seven entries, nonzero when the range runs that day; day 6 is followed by day 0.
INT WeeklyRangesOverlap(LONGLONG startA, INT lengthA, const INT weekA[7], LONGLONG startB, INT lengthB,
                        const INT weekB[7]);

}  // namespace KORVAN::UTIL
