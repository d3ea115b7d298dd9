/*
 * Fills a caller's version record from a fixed default or from a process-wide override held in two
 * atomics.
 */
#include "platform/win32/version.h"

#include <atomic>
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/sync.h"

namespace {

std::atomic<DWORD> reportedMajor{0}, reportedMinor{0};

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clears everything but the size the caller filled in, so the service pack fields and string
  // read as empty.
  std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof *info - sizeof(DWORD));
  // Major 0 means no override, whatever the minor is.
  bool overridden = reportedMajor.load() != 0;
  info->dwMajorVersion = overridden ? reportedMajor.load() : 6;
  info->dwMinorVersion = overridden ? reportedMinor.load() : 2;
  info->dwBuildNumber = overridden ? 0 : 9200;
  info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  info->wProductType = 1;  // VER_NT_WORKSTATION
  return TRUE;
}

void SetReportedVersion(DWORD major, DWORD minor) {
  reportedMajor = major;
  reportedMinor = minor;
}
