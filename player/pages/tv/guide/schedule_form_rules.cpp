#include "player/pages/tv/guide/schedule_form_rules.h"

#include <cstring>

namespace schedform {

namespace {

DWORD ReadDword(const BYTE* params, size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, params + offset, sizeof(value));
  return value;
}

constexpr int kMaxDuration = 525600;

}  // namespace

CTime NewScheduleStart(CTime now) { return CTime(now.GetTime() - now.GetSecond() + 600); }

int DefaultDuration(bool read, DWORD recordTime) { return read && recordTime != 0 ? static_cast<int>(recordTime) : 30; }

bool TakeDuration(int hours, int minutes, uint64_t* duration) {
  const int64_t total = static_cast<int64_t>(hours) * 60 + minutes;
  if (hours < 0 || minutes < 0 || total < 1 || total >= kMaxDuration) return false;
  *duration = static_cast<uint64_t>(total);
  return true;
}

bool TakeHour(int value) { return value >= 0 && value <= 23; }
bool TakeMinute(int value) { return value >= 0 && value <= 59; }
bool TakeSplitSize(int value, DWORD limit) { return value >= 2 && static_cast<DWORD>(value) <= limit; }

uint64_t ByteRate(const CString& format, const BYTE* params) {
  if (format == u"WMV") return 125000;
  if (format == u"WMA") return 12500;
  if (format == u"TS") return 1000000;
  if (params == nullptr) return 0;
  if (format == u"WAV") return ReadDword(params, 548);
  if (format == u"AUDIOONLY") return uint64_t{ReadDword(params, 568)} * 1000 / 8;
  if (format == u"H.264" || format == u"iPod" || format == u"iPhone" || format == u"iPad" || format == u"AppleTV") {
    return uint64_t{ReadDword(params, 548)} * 1000 / 8;
  }
  return (uint64_t{ReadDword(params, 540)} + ReadDword(params, 568)) * 1000 / 8;
}

bool RecordableMinutes(uint64_t freeBytes, uint64_t byteRate, uint64_t* minutes) {
  if (byteRate == 0) return false;
  *minutes = freeBytes / byteRate / 60;
  return true;
}

std::vector<int> ActionItems(bool sleepSupported) {
  if (sleepSupported) return {231, 201, 414, 199, 200, 202};
  return {231, 201, 414, 202};
}

int ActionCodeOfItem(int item, bool sleepSupported) {
  const std::vector<int> items = ActionItems(sleepSupported);
  if (item < 0 || item >= static_cast<int>(items.size())) return 0;
  switch (items[static_cast<size_t>(item)]) {
    case 201: return 1;
    case 414: return 3;
    case 199: return 2;
    case 200: return 4;
    case 202: return 5;
    default: return 0;
  }
}

int ActionItemOfCode(int code, bool sleepSupported) {
  int id = 231;
  switch (code) {
    case 1: id = 201; break;
    case 3: id = 414; break;
    case 2: id = sleepSupported ? 199 : 201; break;
    case 4: id = sleepSupported ? 200 : 201; break;
    case 5: id = 202; break;
    default: break;
  }
  const std::vector<int> items = ActionItems(sleepSupported);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == id) return static_cast<int>(i);
  }
  return 0;
}

CString WeekdayText(CTime today, const int flags[7]) {
  // From today forward to the next Monday (day of week 1 is Sunday).
  const int toMonday = 9 - today.GetDayOfWeek();
  CTime day(today.GetYear(), today.GetMonth(), today.GetDay() + toMonday, 12, 0, 0);
  CString text;
  for (int i = 0; i < 7; ++i) {
    if (flags[i] != 0) text += day.Format(u"%a, ");
    day = CTime(day.GetYear(), day.GetMonth(), day.GetDay() + 1, 12, 0, 0);
  }
  if (text.GetLength() >= 2) text = text.Left(text.GetLength() - 2);
  return text;
}

int TodaysWeekdayFlag(CTime today) {
  const int dayOfWeek = today.GetDayOfWeek();
  return dayOfWeek == 1 ? 6 : dayOfWeek - 2;
}

RefusedTiming ReplyToStatus5(CTime now, CTime start) {
  RefusedTiming reply;
  const LONGLONG span = now.GetTime() - start.GetTime();
  if (span <= 0) {
    // The start is still ahead, so the length is what the service refused.
    reply.stringId = 1017;
    reply.row = 3378;
    reply.control = 3379;
    return reply;
  }
  if (span >= 24 * 3600) {
    reply.stringId = kStartDaysPastText;
    reply.row = 3363;
    reply.control = 3367;
    return reply;
  }
  reply.stringId = 1058;
  reply.hours = static_cast<int>(span / 3600);
  reply.minutes = static_cast<int>(span % 3600 / 60);
  if (reply.hours == 0 && reply.minutes == 0) reply.minutes = 1;
  reply.row = 3369;
  reply.control = reply.hours >= 1 ? 3370 : 3372;
  return reply;
}

}  // namespace schedform
