// Sub-program records: one program handed to a multi-view chain, or listed for the host, by
// value. Little-endian, no header, every number a 32-bit signed integer.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

struct SubProgramInfo {
  LONG VideoPID;  // 0 blocks the video
  LONG AudioPID;  // 0 silences the audio
  LONG ProgramNumber;
  LONG PMTPID;
  char Name[260];  // system ANSI code page (UTF-8 here), zero-terminated
};
static_assert(sizeof(SubProgramInfo) == 276);
static_assert(offsetof(SubProgramInfo, PMTPID) == 12);
static_assert(offsetof(SubProgramInfo, Name) == 16);

struct SubProgramInfoW {
  LONG VideoPID;
  LONG AudioPID;
  LONG ProgramNumber;
  LONG PMTPID;
  WCHAR Name[260];  // UTF-16, zero-terminated
};
static_assert(sizeof(SubProgramInfoW) == 536);
static_assert(offsetof(SubProgramInfoW, Name) == 16);
