// The system version programs read: 6.2 (build 9200), so version branches take their newest
// path. Tests may report another.
#pragma once

#include "platform/win32/export.h"

#include "platform/win32/types.h"

CORVEXA_EXPORT_BEGIN

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// FALSE with ERROR_INVALID_PARAMETER unless dwOSVersionInfoSize names the record.
BOOL GetVersionExW(OSVERSIONINFOEXW* info);

// For tests: the version reported from now on (0, 0 goes back to 6.2).
void SetReportedVersion(DWORD major, DWORD minor);

CORVEXA_EXPORT_END
