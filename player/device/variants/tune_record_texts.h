// Texts of the tune records, read strictly within their fields: a name that fills its field has
// no terminator, so a reader must never run past the field's end.
#pragma once

#include <cstddef>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::DEVICE {

// UTF-16 text of at most `units` units, up to the first terminator.
CString FieldText(const WCHAR* field, size_t units);
// 8-bit text of at most `bytes` bytes in the system code page.
CString FieldTextA(const char* field, size_t bytes);

// A guide text folded into precomposed characters (FoldStringW, MAP_PRECOMPOSED), as the guide
// lists keep them; an empty text stays empty and one that cannot be folded stays as it came.
CString Precomposed(const CString& text);

// The 8-bit language code of an audio stream (a 10-byte buffer) into at most 4 wide characters
// with the terminator; nothing without an out buffer.
void LanguageCodeInto(const char (&code)[10], WCHAR* out);

template <size_t N>
CString FieldText(const WCHAR (&field)[N]) {
  return FieldText(field, N);
}
template <size_t N>
CString FieldTextA(const char (&field)[N]) {
  return FieldTextA(field, N);
}

}  // namespace KORVAN::DEVICE
