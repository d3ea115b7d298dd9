#include "player/base/time_range.h"

#include <ctime>

#include "platform/win32/clock.h"

namespace KORVAN::UTIL {

namespace {

bool LocalTime(LONGLONG time, std::tm* out) {
  const std::time_t value = static_cast<std::time_t>(time);
  return localtime_r(&value, out) != nullptr;
}

struct Range {
  LONGLONG start;
  INT length;
};

Range BeforeMidnight(const Range& range) {
  if (!EndsAfterMidnight(range.start, range.length)) return range;
  Range part{};
  MinutesUntilMidnight(range.start, range.length, &part.start, &part.length);
  return part;
}

Range AfterMidnight(const Range& range) {
  Range part{range.start, 0};
  SplitAtMidnight(range.start, range.length, &part.start, &part.length);
  return part;
}

bool Overlap(const Range& a, const Range& b) { return TimeRangesOverlap(a.start, a.length, b.start, b.length) != 0; }

}  // namespace

LONGLONG MakeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(year) - 1900;
  fields.tm_mon = static_cast<int>(month) - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return static_cast<LONGLONG>(std::mktime(&fields));
}

INT CurrentMonth() {
  std::tm local{};
  if (!LocalTime(ClockNow(), &local)) return 1;
  return local.tm_mon + 1;
}

INT MinutesSinceMidnight() {
  std::tm local{};
  if (!LocalTime(ClockNow(), &local)) return 0;
  return local.tm_hour * 60 + local.tm_min;
}

bool IsPast(LONGLONG time) { return time < ClockNow(); }

LONGLONG AddMinutes(LONGLONG time, INT minutes) { return time + static_cast<LONGLONG>(minutes) * 60; }

INT TimeOfDay(LONGLONG time) {
  std::tm local{};
  if (!LocalTime(time, &local)) return 0;
  return local.tm_hour * 60 + local.tm_min;
}

bool EndsAfterMidnight(LONGLONG start, INT length) {
  return static_cast<LONGLONG>(TimeOfDay(start)) + length > kMinutesPerDay;
}

INT MinutesAfterMidnight(LONGLONG start, INT length) {
  const LONGLONG after = static_cast<LONGLONG>(TimeOfDay(start)) + length - kMinutesPerDay;
  return after > 0 ? static_cast<INT>(after) : 0;
}

void MinutesUntilMidnight(LONGLONG start, INT length, LONGLONG* outStart, INT* outLength) {
  const INT untilMidnight = kMinutesPerDay - TimeOfDay(start);
  if (outStart != nullptr) *outStart = start;
  if (outLength != nullptr) *outLength = length < untilMidnight ? length : untilMidnight;
}

void SplitAtMidnight(LONGLONG start, INT length, LONGLONG* outStart, INT* outLength) {
  if (!EndsAfterMidnight(start, length)) {
    if (outLength != nullptr) *outLength = 0;
    return;
  }
  const LONGLONG end = AddMinutes(start, length);
  INT afterMidnight = TimeOfDay(end);
  LONGLONG midnight = AddMinutes(end, -afterMidnight);
  // The midnight the range crosses, keeping the seconds of its end, from the calendar; the length
  // is the real minutes from there to the end. On a daylight-saving change night the clock
  // minutes of the end are an hour off either way.
  std::tm local{};
  if (LocalTime(end, &local)) {
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_isdst = -1;
    const LONGLONG calendarMidnight = static_cast<LONGLONG>(std::mktime(&local));
    if (calendarMidnight != -1 && calendarMidnight <= end) {
      midnight = calendarMidnight;
      afterMidnight = static_cast<INT>((end - midnight) / 60);
    }
  }
  if (outLength != nullptr) *outLength = afterMidnight;
  if (outStart != nullptr) *outStart = midnight;
}

bool TimeOfDayBefore(LONGLONG x, LONGLONG y) { return TimeOfDay(x) < TimeOfDay(y); }

bool TimeOfDayNotAfter(LONGLONG x, LONGLONG y) { return TimeOfDay(x) <= TimeOfDay(y); }

INT TimeRangesOverlap(LONGLONG startA, INT lengthA, LONGLONG startB, INT lengthB) {
  const INT todA = TimeOfDay(startA);
  const INT todB = TimeOfDay(startB);
  INT endA = TimeOfDay(AddMinutes(startA, lengthA));
  INT endB = TimeOfDay(AddMinutes(startB, lengthB));
  const bool wrapA = EndsAfterMidnight(startA, lengthA);
  const bool wrapB = EndsAfterMidnight(startB, lengthB);
  // A range ending exactly at 24:00 reads 00:00 on the clock; it still ends after its start.
  if (!wrapA && endA < todA) endA += kMinutesPerDay;
  if (!wrapB && endB < todB) endB += kMinutesPerDay;
  // A lies wholly before B within the day, and B does not come round past midnight into A.
  if (todA < todB && endA <= todB && !wrapA && (!wrapB || endB <= todA)) return 0;
  if (todB < todA && endB <= todA && !wrapB && (!wrapA || endA <= todB)) return 0;
  return 1;
}

INT DatedRangesOverlap(LONGLONG startA, INT lengthA, LONGLONG startB, INT lengthB) {
  const LONGLONG endA = AddMinutes(startA, lengthA);
  const LONGLONG endB = AddMinutes(startB, lengthB);
  if (endA <= startB && startA <= startB) return 0;
  if (endB <= startA && startB <= startA) return 0;
  return 1;
}

INT WeeklyRangesOverlap(LONGLONG startA, INT lengthA, const INT weekA[7], LONGLONG startB, INT lengthB,
                        const INT weekB[7]) {
  const Range a{startA, lengthA};
  const Range b{startB, lengthB};
  const bool wrapA = EndsAfterMidnight(startA, lengthA);
  const bool wrapB = EndsAfterMidnight(startB, lengthB);
  // Compare, day by day, every piece of A that falls on that day with every piece of B: the part
  // before midnight of a range active that day, the part after midnight of one active the day
  // before. Comparing only the parts before midnight when both run on a day would miss a range
  // coming over from the previous evening.
  for (int day = 0; day < 7; ++day) {
    const int previous = (day + 6) % 7;
    Range piecesA[2];
    Range piecesB[2];
    int countA = 0;
    int countB = 0;
    if (weekA[day] != 0) piecesA[countA++] = BeforeMidnight(a);
    if (weekA[previous] != 0 && wrapA) piecesA[countA++] = AfterMidnight(a);
    if (weekB[day] != 0) piecesB[countB++] = BeforeMidnight(b);
    if (weekB[previous] != 0 && wrapB) piecesB[countB++] = AfterMidnight(b);
    for (int i = 0; i < countA; ++i) {
      for (int j = 0; j < countB; ++j) {
        if (Overlap(piecesA[i], piecesB[j])) return 1;
      }
    }
  }
  return 0;
}

}  // namespace KORVAN::UTIL
