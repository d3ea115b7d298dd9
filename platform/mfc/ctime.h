// CTime and CTimeSpan: 64-bit seconds since 1970; fields are read in local time (TZ, with
// daylight saving).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <ctime>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(LONGLONG seconds) : span_(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : span_(((static_cast<LONGLONG>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  LONGLONG GetTimeSpan() const { return span_; }
  LONGLONG GetDays() const { return span_ / 86400; }
  LONGLONG GetTotalHours() const { return span_ / 3600; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return span_ / 60; }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return span_; }
  LONG GetSeconds() const { return static_cast<LONG>(span_ - GetTotalMinutes() * 60); }

  CTimeSpan operator+(CTimeSpan other) const { return span_ + other.span_; }
  CTimeSpan operator-(CTimeSpan other) const { return span_ - other.span_; }
  CTimeSpan& operator+=(CTimeSpan other) {
    span_ += other.span_;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan other) {
    span_ -= other.span_;
    return *this;
  }
  friend auto operator<=>(const CTimeSpan&, const CTimeSpan&) = default;

 private:
  LONGLONG span_ = 0;
};

class CTime {
 public:
  CTime() = default;
  CTime(LONGLONG seconds) : time_(seconds) {}
  // Local time; dst -1 lets the time zone rules decide, 0 standard time, 1 daylight time.
  // Out-of-range fields are normalised (month 13 is January of the next year).
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  CTime(const SYSTEMTIME& time, int dst = -1);

  // Now, from the system clock (virtual in tests that install one).
  static CTime GetCurrentTime();

  LONGLONG GetTime() const { return time_; }
  struct tm* GetLocalTm(struct tm* result) const;
  struct tm* GetGmtTm(struct tm* result) const;
  bool GetAsSystemTime(SYSTEMTIME& time) const;

  int GetYear() const;
  int GetMonth() const;  // 1 to 12
  int GetDay() const;    // 1 to 31
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 Sunday to 7 Saturday

  // strftime codes, in local time and in UTC.
  CString Format(const WCHAR* format) const;
  CString FormatGmt(const WCHAR* format) const;

  CTimeSpan operator-(CTime other) const { return CTimeSpan(time_ - other.time_); }
  CTime operator+(CTimeSpan span) const { return CTime(time_ + span.GetTimeSpan()); }
  CTime operator-(CTimeSpan span) const { return CTime(time_ - span.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan span) {
    time_ += span.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan span) {
    time_ -= span.GetTimeSpan();
    return *this;
  }
  friend auto operator<=>(const CTime&, const CTime&) = default;

 private:
  LONGLONG time_ = 0;
};

CORVEXA_EXPORT_END
