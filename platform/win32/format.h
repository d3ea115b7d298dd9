// printf-style formatting with Windows' conventions:
// in a wide format %s takes a wide (UTF-16) string and %S a narrow (UTF-8) one; in a narrow
// format the reverse. Width and precision of strings count output units (UTF-16 units in a
// wide format, bytes in a narrow one); a precision never splits a surrogate pair or a UTF-8
// sequence. A null string prints "(null)"; %p prints all the pointer's hex digits, upper case.
// %ld/%lu/%lx are 32-bit, %I64d/%I64u/%lld 64-bit, %c a character of the format's width
// (%C the other width).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdarg>
#include <string>

#include "platform/win32/types.h"

std::u16string FormatWV(const WCHAR* format, va_list args);
std::u16string FormatW(const WCHAR* format, ...);
std::string FormatAV(const char* format, va_list args);
// No printf format attribute: the conventions above (%ld with a 32-bit LONG, %S, %I64d) are
// not the C library's, and the compiler would flag every correct call.
std::string FormatA(const char* format, ...);

// Bounded forms in the manner of _vsnwprintf: write at most `count` units including the
// terminator, always terminate (when count > 0); return the length written, or -1 when cut.
int FormatToBufferWV(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int FormatToBufferW(WCHAR* buffer, size_t count, const WCHAR* format, ...);

CORVEXA_EXPORT_END
