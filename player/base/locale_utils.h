// Language and country names through a fixed list of Windows locale identifiers, and the
// short-date pattern of the user's locale. Locale data comes from ICU; its default locale
// (LANG / LC_ALL, or icu::Locale::setDefault) plays the user's locale.
#pragma once

#include <cstddef>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/win32/types.h"

namespace KORVAN::UTIL {

using LocaleId = DWORD;  // a Windows LCID

// The locale identifiers searched, in order (languages by English name); first match wins.
const LocaleId* LocaleTable(size_t* count);

// The language name of a locale in the user's language, e.g. "English (United States)".
// Returns 0; the name is empty for an identifier ICU does not know.
INT GetLanguageName(LocaleId lcid, CString& name);
// Three-letter ISO 639 abbreviation, any case ("eng", "DEU"). 1 and the language name of the
// first locale in the table with that language, else 0.
BOOL LanguageNameFromAbbrev(const CString& abbreviation, CString& name);
// International dialling code to a country name: 1 gives the United States. 0 when unknown.
BOOL CountryNameFromDialCode(INT code, CString& name);
// The user's short-date pattern as a strftime pattern: "M/d/yy" gives "%m/%d/%y"; a pattern
// without two "/" (or none at all) gives "%Y/%m/%d".
CString ShortDateFormat();

// The user locale's territory as the platform's LOCALE_ICOUNTRY gives it: its international
// dialling code (0 when the locale names no territory the table knows).
INT UserDialCode();
// The territory's three-letter ISO code ("USA", "DEU"), as GEO_ISO3; empty when none.
CString UserCountryIso3();

// The RFC 1766 tag of a locale identifier ("en-US" for 1033); 0, or an identifier ICU does not
// know, gives the user locale's tag. Never empty.
CString Rfc1766FromLcid(LocaleId lcid);

// A local time's date, time of day or both as a language (a Windows language id) writes them
// ("Dec 16, 2026" and "16.12.2026"; "8:05:00 PM" and "20:05:00"), whatever the C library's
// LC_TIME says: the player's pages speak the language the user chose in the player.
// kNumericDateAndMinutes: the all-number date and the 24-hour time ("12/16/2026 20:05",
// "16.12.2026 20:05"); kShortWeekday and kShortMonth: the abbreviated names standing alone
// ("Wed" and "Mi", "Dec" and "Dez"); kNumericMonthDayAndMinutes: the all-number day and month
// with the 24-hour time ("12/16 20:05", "16.12. 20:05"); kHourAndMinutes: the time of day on the
// language's own clock ("8:05 PM", "20:05"); kWeekdayDayAndMonth: a day in words ("Wednesday,
// December 16", "Mittwoch, 16. Dezember"), kWeekdayDayAndShortMonth with the month abbreviated
// ("Wednesday, Dec 16"), kShortWeekdayDayAndMonth with both ("Wed, Dec 16");
// kNumericDayAndMonth: the day and month alone in figures ("12/16", "16.12.").
enum class TimeTextParts {
  kDate,
  kTime,
  kDateAndTime,
  kNumericDateAndMinutes,
  kShortWeekday,
  kShortMonth,
  kNumericMonthDayAndMinutes,
  kHourAndMinutes,
  kWeekdayDayAndMonth,
  kWeekdayDayAndShortMonth,
  kShortWeekdayDayAndMonth,
  kNumericDayAndMonth,
};
CString LocalTimeText(const CTime& time, LocaleId language, TimeTextParts parts);

}  // namespace KORVAN::UTIL
