// What the scheduler service decides about a record: whether it may be kept (its error codes),
// where its runs really fall (daily and weekly expanded day by day in local time, so a change
// of the clocks and a run past midnight land where they happen), and whether two clash.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "interfaces/schedule_record.h"

// The service's error codes (the player maps them to its statuses).
enum ScheduleServiceError : INT {
  kServiceOk = 0,
  kServiceEmptyId = 1,
  kServiceNoDuration = 2,
  kServiceTooLong = 3,
  kServiceNoChannel = 4,
  kServiceStartPast = 5,
  kServiceOverlap = 7,
  kServiceOther = 8,
};

struct ScheduleRun {
  LONGLONG start;  // seconds since 1970
  LONGLONG end;
};

// The record's start as an instant (each integer read as its low 16 bits, local time).
LONGLONG ScheduleRecordStart(const ScheduleRecord& record);
// Length of a run in seconds: the duration, at least one minute.
LONGLONG ScheduleRunSeconds(const ScheduleRecord& record);
// Runs that overlap [from, to), in order; none before the first start.
std::vector<ScheduleRun> ScheduleRunsBetween(const ScheduleRecord& record, LONGLONG from, LONGLONG to);
// The record's own checks at `now`: 0, or codes 1-5 and 8 (a text that does not end in its field,
// a weekly schedule with no day, an unknown recurrence).
INT CheckScheduleRecord(const ScheduleRecord& record, LONGLONG now);
bool SameScheduleDevice(const ScheduleRecord& a, const ScheduleRecord& b);
// Whether two schedules of one device have runs that overlap from `now` on.
bool ScheduleRunsClash(const ScheduleRecord& a, const ScheduleRecord& b, LONGLONG now);

CORVEXA_EXPORT_END
