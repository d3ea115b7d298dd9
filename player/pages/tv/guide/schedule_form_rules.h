// The new-schedule form's rules that need no window: the new schedule's start and length, the
// edits' ranges, the split limit, the recording's byte rate and what the drive still holds, the
// action and kind lists, the weekday text and the reply to a refused start.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/win32/types.h"
#include "skin/strings.h"

namespace schedform {

// Now with the seconds cut, plus ten minutes.
CTime NewScheduleStart(CTime now);
// The stored record time, or 30 minutes when it cannot be read or is 0.
int DefaultDuration(bool read, DWORD recordTime);

// Duration edits: 1 to 525599 minutes. False leaves the duration as it was.
bool TakeDuration(int hours, int minutes, uint64_t* duration);
bool TakeHour(int value);
bool TakeMinute(int value);
// A split size from 2 MB to the drive's limit.
bool TakeSplitSize(int value, DWORD limit);

// The format's byte rate from its 1080-byte parameter record; 0 when it cannot be told.
uint64_t ByteRate(const CString& format, const BYTE* params);
// Minutes the free bytes hold at that rate; false for a rate of 0.
bool RecordableMinutes(uint64_t freeBytes, uint64_t byteRate, uint64_t* minutes);

// The action list's items (string ids) and their codes.
std::vector<int> ActionItems(bool sleepSupported);
int ActionCodeOfItem(int item, bool sleepSupported);
int ActionItemOfCode(int code, bool sleepSupported);
// The kind list: item 0 watch (kind 2), 1 kind 1, 2 kind 0.
inline int KindOfItem(int item) { return item == 0 ? 2 : item == 1 ? 1 : 0; }
inline int ItemOfKind(int kind) { return kind == 2 ? 0 : kind == 1 ? 1 : 2; }

// The chosen weekdays (index 0 Monday) as short names in the user-interface language (a Windows
// language id), ", " between them, from the next Monday after `today`.
CString WeekdayText(CTime today, const int flags[7], int language);
// Weekly with no day chosen takes today's: Sunday the last flag.
int TodaysWeekdayFlag(CTime today);

// "The start lies more than a day in the past." (kARecordingLastsAtMost speaks of the length.)
inline constexpr int kStartDaysPastText = skin::str::kTheStartLiesMoreThan;

// What the form says and where it leads when the service refuses a start or length (status 5).
struct RefusedTiming {
  int stringId = 1017;
  int hours = 0;
  int minutes = 0;
  int row = 0;      // row head to scroll to
  int control = 0;  // control to focus
};
RefusedTiming ReplyToStatus5(CTime now, CTime start);

}  // namespace schedform
