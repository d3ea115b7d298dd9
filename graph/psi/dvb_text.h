// DVB text fields (ETSI EN 300 468 Annex A) to UTF-16 and ANSI text, and the time helpers
// the section parsers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

// Decodes `length` bytes of a DVB text (selector byte first, if any). `language` is the
// ISO 639 code of the surrounding descriptor, may be empty; it picks the code page of
// texts without a selector. The output is always terminated inside `outUnits`.
void DecodeDVBTextW(const BYTE* text, size_t length, WCHAR* out, size_t outUnits, std::string_view language = {});
std::u16string DecodeDVBText(const BYTE* text, size_t length, std::string_view language = {});

// The ANSI (UTF-8 here) form of the same text; a text whose first byte is 0x00 is empty.
// The output is always terminated inside `outBytes` and never splits a UTF-8 sequence.
void DecodeDVBTextA(const BYTE* text, size_t length, char* out, size_t outBytes);
std::string DecodeDVBTextNarrow(const BYTE* text, size_t length);

// Both forms at once, as the guide keeps them: the wide one with the descriptor's
// language, the narrow one as DecodeDVBTextNarrow gives it.
void DecodeDVBTextBoth(const BYTE* text, size_t length, std::string_view language, std::string& narrow, std::u16string& wide);

// Seconds since 1970 UTC of an MJD date and a BCD hhmmss time; -1 when a BCD digit is bad.
LONGLONG MjdBcdToUtc(WORD mjd, DWORD bcdTime);
// Seconds of a BCD hhmmss duration; -1 when a BCD digit is bad.
LONGLONG BcdDurationSeconds(DWORD bcd);
// Seconds since 1970 of a GPS second count (GPS epoch 1980-01-06 00:00:00).
inline constexpr LONGLONG kGpsEpochUnix = 315964800;
inline LONGLONG GpsToUnix(DWORD gpsSeconds) { return kGpsEpochUnix + gpsSeconds; }

// Moves a UTC time by the standard (non daylight-saving) offset of the local time zone;
// 0 when the result cannot be broken down.
LONGLONG ShiftToLocalTime(LONGLONG utc);
// The offset it moves by: seconds west of UTC without daylight saving.
LONGLONG StandardOffsetWest();
// ShiftToLocalTime by an offset the caller read once for many times in a row.
LONGLONG ShiftToLocalTime(LONGLONG utc, LONGLONG standardOffsetWest);
