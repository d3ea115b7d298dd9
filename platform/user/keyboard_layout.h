// Keyboard layouts: which virtual key each physical key (scan code) is, and what it types with
// the modifiers held, for the US, German and French layouts ("00000409", "00000407",
// "0000040C"); the characters come from the system's keyboard descriptions (xkb-data) through
// libxkbcommon. One layout is active for the process; switching it sends WM_INPUTLANGCHANGE to
// the calling thread's windows. TranslateMessage types with the active layout.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

struct HKL__;
using HKL = HKL__*;

#define KL_NAMELENGTH 9
#define KLF_ACTIVATE 0x00000001u
#define KLF_SETFORPROCESS 0x00000100u
#define HKL_PREV 0
#define HKL_NEXT 1
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3

// Null for a layout this system does not have.
HKL LoadKeyboardLayoutW(LPCWSTR layoutId, UINT flags);
// The previous layout; null (ERROR_INVALID_PARAMETER) for an unknown one.
HKL ActivateKeyboardLayout(HKL layout, UINT flags);
HKL GetKeyboardLayout(DWORD threadId);
BOOL GetKeyboardLayoutNameW(LPWSTR name);
INT GetKeyboardLayoutList(INT count, HKL* layouts);

UINT MapVirtualKeyW(UINT code, UINT mapType);
UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL layout);
// The characters the key types with `keyState`: their count, -1 for a dead key (its spacing
// character is written), 0 for none. Dead keys do not combine with the next key here.
INT ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, INT bufferSize, UINT flags);
INT ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, INT bufferSize, UINT flags,
                HKL layout);
// The calling thread's key state as of the input message it took last.
BOOL GetKeyboardState(BYTE* keyState);

CORVEXA_EXPORT_END
