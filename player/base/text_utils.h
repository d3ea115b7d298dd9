// Number and text conversions, time stamps, splitting and GUID texts.
// Narrow texts are UTF-8 (the system code page here).
#pragma once

#include <vector>

#include "platform/com/guid.h"
#include "platform/com/oleauto.h"
#include "platform/mfc/array.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::UTIL {

CString IntToText(INT value);
// Unsigned: a value above 2^31 must not come out negative.
CString DwordToText(DWORD value);
CString LongToText(LONG value);
// Two decimals: 2.5 gives "2.50".
CString FloatToText(double value);
// Leading decimal number (white space and a sign allowed), 0 when there is none.
INT TextToInt(const CString& text);
LONG TextToLong(const CString& text);

CString NarrowToText(const char* narrow);
// Newly allocated, zero-terminated copies; the caller frees them with delete[]. Null gives null.
char* WideToAnsi(const WCHAR* text);
WCHAR* AnsiToWide(const char* narrow);
// The caller frees it with SysFreeString.
BSTR TextToBstr(const CString& text);

// prefix + the current local time formatted by a strftime pattern (the time part cut to 19
// characters) + suffix.
CString TimeStampText(const CString& prefix, const CString& pattern, const CString& suffix);

// An empty suffix always matches.
bool EndsWith(const CString& text, const CString& suffix);
// Every part between separators, empty ones included; the array is cleared first.
void SplitToArray(const CString& text, WCHAR separator, CStringArray& parts);
// The non-empty parts, appended; 0 for an empty text, else 1.
BOOL SplitToVector(const CString& text, WCHAR separator, std::vector<CString>& parts);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
CString GuidToText(const GUID& guid);
// Accepts exactly the braced 8-4-4-4-12 hexadecimal form; 1 on success, 0 (guid untouched)
// otherwise.
BOOL TextToGuid(const CString& text, GUID* guid);

}  // namespace KORVAN::UTIL
