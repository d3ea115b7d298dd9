// How a recording tool learns how its recording ended: the graph's completion, or the error event
// a writer raised (a full disk, a file that cannot be written), with words for the user.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"

struct RecordOutcome {
  bool ended = false;   // a completion event came (else the wait ran out)
  LONG code = 0;        // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT
  HRESULT reason = S_OK;  // what the error event carried
  bool Failed() const { return ended && code != EC_COMPLETE; }
};

// Takes the graph's events until one ends the recording or `milliseconds` pass (INFINITE: no
// limit).
inline RecordOutcome WaitForRecording(IMediaEvent* events, DWORD milliseconds) {
  RecordOutcome outcome;
  if (!events) return outcome;
  const ULONGLONG end = milliseconds == INFINITE ? ~ULONGLONG{0} : GetTickCount64() + milliseconds;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return outcome;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    const ULONGLONG wait = std::min<ULONGLONG>(end - now, 0x7FFFFFFF);
    if (events->GetEvent(&code, &first, &second, static_cast<LONG>(wait)) != S_OK) return outcome;
    events->FreeEventParams(code, first, second);
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
      outcome.ended = true;
      outcome.code = code;
      outcome.reason = code == EC_ERRORABORT ? static_cast<HRESULT>(first) : S_OK;
      return outcome;
    }
  }
}

// Words for why a recording stopped.
inline std::string RecordingFailureText(const RecordOutcome& outcome) {
  char text[160];
  if (outcome.code == EC_USERABORT) return "the recording was stopped by the user";
  if (outcome.reason == HRESULT_FROM_WIN32(ERROR_DISK_FULL))
    return "the disk is full (or the file may grow no further)";
  if (outcome.reason == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)) return "the file could not be written";
  std::snprintf(text, sizeof text, "a filter stopped the recording with error 0x%08X",
                static_cast<unsigned>(outcome.reason));
  return text;
}

CORVEXA_EXPORT_END
