// UTF-8 <-> UTF-16 conversion. Invalid input (bad sequences, lone surrogates) becomes U+FFFD;
// bounded copies never split a sequence.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <string_view>

#include "platform/win32/types.h"

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The code-page calls the Windows code uses. The system ("ANSI", OEM, thread) code pages are UTF-8
// here, so only those and CP_UTF8 are accepted (other code pages: ERROR_INVALID_PARAMETER).
// A length of -1 converts through the terminator and counts it; an output size of 0 asks for the
// size needed. Output that does not fit fails with ERROR_INSUFFICIENT_BUFFER and writes nothing,
// so a sequence is never split. Invalid input becomes U+FFFD, or with MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS fails with ERROR_NO_UNICODE_TRANSLATION. Results go through SetLastError.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outUnits);
// For UTF-8 the default-character arguments must be null, as on Windows.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int outBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

CORVEXA_EXPORT_END
