// Resource texts a page formats with a value: a translation is data, so its conversions are
// checked before the text becomes a format.
#pragma once

#include "platform/mfc/cstring.h"

// True when `format` holds exactly one conversion, of the kind `kind` ('s' or 'd', with optional
// flags, width and precision), and otherwise only "%%".
bool IsSingleConversionFormat(const CString& format, char16_t kind);

// `format` with the value when it passes the check, else `fallback` (a built-in format) with it.
CString FormatResourceText(const CString& format, const char16_t* fallback, const CString& value);
CString FormatResourceText(const CString& format, const char16_t* fallback, int value);
