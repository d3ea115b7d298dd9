// How a section sample says which PID it came on. The demultiplexer's section output
// (MEDIA_MPEG2_PSI, MEDIATYPE_MPEG2_SECTIONS) sends one whole section per sample and sets the
// sample's media time to start = PID, stop = PID + 1; media times mean nothing else on a
// section stream, and the sample's bytes stay the bare section.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/streaming_interfaces.h"

inline HRESULT SetSectionPid(IMediaSample* sample, ULONG pid) {
  LONGLONG start = pid, stop = static_cast<LONGLONG>(pid) + 1;
  return sample->SetMediaTime(&start, &stop);
}

// False for a sample without one (a section source other than the demultiplexer).
inline bool GetSectionPid(IMediaSample* sample, ULONG* pid) {
  LONGLONG start = 0, stop = 0;
  if (sample->GetMediaTime(&start, &stop) != S_OK || start < 0 || start >= 8192 || stop != start + 1) return false;
  *pid = static_cast<ULONG>(start);
  return true;
}

CORVEXA_EXPORT_END
