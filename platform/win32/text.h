// The wide C-library helpers the Windows code uses, on UTF-16 (`WCHAR` is char16_t).
// Names follow the CRT / Win32 ones so ported code reads the same; where the CRT name would
// clash with the wchar_t function of <cwchar> the name carries a "16" suffix.
// Case-insensitive forms fold each UTF-16 unit with simple Unicode case folding (BMP only;
// surrogates compare as they are).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win32/types.h"

using errno_t = int;

// CRT error numbers returned by the *_s helpers (same values as on Windows).
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
// Passed as the count of wcsncpy_s: copy as much as fits and report STRUNCATE.
#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif

#define STRSAFE_MAX_CCH 2147483647u
#define STRSAFE_E_INSUFFICIENT_BUFFER static_cast<HRESULT>(0x8007007Au)
#define STRSAFE_E_INVALID_PARAMETER static_cast<HRESULT>(0x80070057u)

// Length and comparison. The l-forms accept null (as an empty string for lstrlenW; ordered
// before any string for the comparisons) and return -1, 0 or 1.
size_t wcslen16(const WCHAR* text);
size_t wcsnlen16(const WCHAR* text, size_t maxCount);
int lstrlenW(LPCWSTR text);
int wcscmp16(const WCHAR* a, const WCHAR* b);
int wcsncmp16(const WCHAR* a, const WCHAR* b, size_t count);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int _wcsicmp16(const WCHAR* a, const WCHAR* b);
int _wcsnicmp16(const WCHAR* a, const WCHAR* b, size_t count);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// Case mapping of one unit (simple mapping; surrogates and unmapped units unchanged).
WCHAR towupper16(WCHAR c);
WCHAR towlower16(WCHAR c);
WCHAR foldCase16(WCHAR c);
// In place, within `count` units; EINVAL (and an empty string) when not terminated within it.
errno_t _wcsupr_s(WCHAR* text, size_t count);
errno_t _wcslwr_s(WCHAR* text, size_t count);

// Bounded copies with the CRT's results: 0, EINVAL for bad arguments, ERANGE when the text
// does not fit (the destination is then left empty), STRUNCATE when wcsncpy_s was given
// _TRUNCATE and had to cut. The destination is never overrun and always terminated when it
// has room for one unit.
errno_t wcscpy_s(WCHAR* dest, size_t destCount, const WCHAR* src);
errno_t wcsncpy_s(WCHAR* dest, size_t destCount, const WCHAR* src, size_t count);
errno_t wcscat_s(WCHAR* dest, size_t destCount, const WCHAR* src);
template <size_t N>
errno_t wcscpy_s(WCHAR (&dest)[N], const WCHAR* src) {
  return wcscpy_s(dest, N, src);
}
template <size_t N>
errno_t wcsncpy_s(WCHAR (&dest)[N], const WCHAR* src, size_t count) {
  return wcsncpy_s(dest, N, src, count);
}
template <size_t N>
errno_t wcscat_s(WCHAR (&dest)[N], const WCHAR* src) {
  return wcscat_s(dest, N, src);
}

// The strsafe forms: on a short buffer they copy what fits, terminate and return
// STRSAFE_E_INSUFFICIENT_BUFFER; a zero or oversized count is STRSAFE_E_INVALID_PARAMETER.
HRESULT StringCchCopyW(LPWSTR dest, size_t cchDest, LPCWSTR src);
HRESULT StringCchCopyNW(LPWSTR dest, size_t cchDest, LPCWSTR src, size_t cchToCopy);
HRESULT StringCchCatW(LPWSTR dest, size_t cchDest, LPCWSTR src);
HRESULT StringCchLengthW(LPCWSTR text, size_t cchMax, size_t* length);

// Text to number. Leading white space and a sign are accepted, parsing stops at the first
// unit that is not a digit. On overflow the result saturates (INT_MAX / INT_MIN and the like)
// and errno is ERANGE, as the CRT does. Null gives 0.
int _wtoi(const WCHAR* text);
LONG _wtol(const WCHAR* text);
LONGLONG _wtoi64(const WCHAR* text);
// base 0 picks 8, 10 or 16 from the prefix; base 16 also accepts "0x". `end` (optional)
// receives the first unparsed unit, or `text` when no digits were found.
LONG wcstol16(const WCHAR* text, WCHAR** end, int base);
ULONG wcstoul16(const WCHAR* text, WCHAR** end, int base);
LONGLONG wcstoi64_16(const WCHAR* text, WCHAR** end, int base);
ULONGLONG wcstoui64_16(const WCHAR* text, WCHAR** end, int base);
// Decimal point is always '.', whatever the process locale.
double _wtof(const WCHAR* text);
double wcstod16(const WCHAR* text, WCHAR** end);

// Unicode folding as the Win32 function does it, on ICU's normalizer: MAP_PRECOMPOSED composes
// (NFC), MAP_COMPOSITE decomposes (NFD); no other flag, and not both. `srcCount` -1 reads up to
// and including the terminator. `destCount` 0 asks for the needed length (units, terminator
// included when it was read); otherwise the result is the length written. 0 on failure, with
// ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER or ERROR_INSUFFICIENT_BUFFER as the last error.
#ifndef MAP_PRECOMPOSED
#define MAP_PRECOMPOSED 0x00000020
#define MAP_COMPOSITE 0x00000040
#endif
int FoldStringW(DWORD mapFlags, LPCWSTR src, int srcCount, LPWSTR dest, int destCount);

// Narrow (UTF-8) bounded copy: copies the longest prefix of `src` that fits in `destSize`
// bytes with the terminator and does not end inside a UTF-8 sequence. Returns the number of
// bytes copied (without the terminator); less than src.size() means the text was cut.
size_t CopyUtf8Bounded(char* dest, size_t destSize, std::string_view src);
// Length of the longest prefix of `text` of at most `maxBytes` that ends on a sequence boundary.
size_t Utf8BoundedLength(std::string_view text, size_t maxBytes);

CORVEXA_EXPORT_END
