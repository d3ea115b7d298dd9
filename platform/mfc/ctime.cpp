/*
 * Turns 64-bit epoch seconds into calendar fields and text, and fields back into seconds, with the
 * C library applying the time zone. The single-field getters and Format go through LocalFields,
 * which converts anew on each call; GetAsSystemTime and FormatGmt use the Tm methods, which fill a
 * struct the caller supplies. Formatting converts the UTF-16 pattern to UTF-8 for strftime and the
 * result back to UTF-16.
 */
#include "platform/mfc/ctime.h"

#include <string>

#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

struct tm LocalFields(LONGLONG seconds) {
  struct tm fields {};
  time_t value = static_cast<time_t>(seconds);
  // A failed conversion leaves zeroed fields, so GetYear then gives 1900 and GetDay gives 0.
  if (!localtime_r(&value, &fields)) fields = {};
  return fields;
}

CString FormatFields(const struct tm& fields, const WCHAR* format) {
  if (!format || !*format) return CString();
  std::string pattern = Utf16ToUtf8(format);
  // strftime returns 0 both for "too small" and for an empty result: grow a few times, then give up.
  for (size_t size = 128; size <= 65536; size *= 4) {
    // The sizes tried are 128, 512, 2048, 8192 and 32768 bytes; a pattern with empty output runs
    // through all five and ends as an empty string.
    std::string out(size, '\0');
    size_t length = strftime(out.data(), out.size(), pattern.c_str(), &fields);
    if (length > 0) {
      out.resize(length);
      return CString(Utf8ToUtf16(out));
    }
  }
  return CString();
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  struct tm fields {};
  // struct tm counts years from 1900 and months from 0: March 2024 goes in as 124 and 2.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = dst;
  time_t value = mktime(&fields);
  time_ = value == static_cast<time_t>(-1) ? -1 : static_cast<LONGLONG>(value);
}

// The weekday and milliseconds of the SYSTEMTIME are not used.
CTime::CTime(const SYSTEMTIME& time, int dst)
    : CTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, dst) {}

CTime CTime::GetCurrentTime() { return CTime(ClockNow()); }

struct tm* CTime::GetLocalTm(struct tm* result) const {
  time_t value = static_cast<time_t>(time_);
  return result ? localtime_r(&value, result) : nullptr;
}

struct tm* CTime::GetGmtTm(struct tm* result) const {
  time_t value = static_cast<time_t>(time_);
  return result ? gmtime_r(&value, result) : nullptr;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& time) const {
  struct tm fields {};
  if (!GetLocalTm(&fields)) return false;
  time.wYear = static_cast<WORD>(fields.tm_year + 1900);
  time.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  // Both structs count Sunday as 0, so nothing is added here, while GetDayOfWeek adds 1.
  time.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  time.wDay = static_cast<WORD>(fields.tm_mday);
  time.wHour = static_cast<WORD>(fields.tm_hour);
  time.wMinute = static_cast<WORD>(fields.tm_min);
  time.wSecond = static_cast<WORD>(fields.tm_sec);
  time.wMilliseconds = 0;
  return true;
}

int CTime::GetYear() const { return LocalFields(time_).tm_year + 1900; }
int CTime::GetMonth() const { return LocalFields(time_).tm_mon + 1; }
int CTime::GetDay() const { return LocalFields(time_).tm_mday; }
int CTime::GetHour() const { return LocalFields(time_).tm_hour; }
int CTime::GetMinute() const { return LocalFields(time_).tm_min; }
int CTime::GetSecond() const { return LocalFields(time_).tm_sec; }
int CTime::GetDayOfWeek() const { return LocalFields(time_).tm_wday + 1; }

CString CTime::Format(const WCHAR* format) const { return FormatFields(LocalFields(time_), format); }

CString CTime::FormatGmt(const WCHAR* format) const {
  struct tm fields {};
  if (!GetGmtTm(&fields)) fields = {};
  return FormatFields(fields, format);
}
