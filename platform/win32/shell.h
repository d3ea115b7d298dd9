// Known user folders (SHGetFolderPathW) mapped to the XDG folders of the desktop.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/win32/types.h"

#define CSIDL_PERSONAL 0x0005       // documents
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_FLAG_CREATE 0x8000

// Fills `path` (MAX_PATH units) and returns S_OK; with CSIDL_FLAG_CREATE the folder is made when
// missing. E_INVALIDARG for a folder id it does not know.
HRESULT SHGetFolderPathW(void* owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
// The same as a string; empty when unknown.
std::u16string KnownFolderPath(int folder, bool create);

// The name of the user running the process (the account of the effective user id, else $USER or
// $LOGNAME). *size counts characters with the terminator, in and out; a buffer that is too small
// gets FALSE, ERROR_INSUFFICIENT_BUFFER and the size needed.
#define UNLEN 256
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);

CORVEXA_EXPORT_END
