// SbeProgramStreamWriter: multiplexes elementary-stream samples (MPEG-1/2 video, MPEG audio,
// AC-3) with their times into an MPEG-2 program stream that plays on its own. A sample without
// a time continues the unit before it on its stream.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/core/cmediatype.h"

class SbeProgramStreamWriter {
 public:
  SbeProgramStreamWriter();
  ~SbeProgramStreamWriter();
  SbeProgramStreamWriter(const SbeProgramStreamWriter&) = delete;
  SbeProgramStreamWriter& operator=(const SbeProgramStreamWriter&) = delete;

  // True when at least one of `streams` can go into a program stream.
  static bool Carries(const std::vector<CMediaType>& streams);

  HRESULT Open(const std::string& path, const std::vector<CMediaType>& streams);
  HRESULT Write(DWORD stream, const BYTE* data, size_t size, bool timed, REFERENCE_TIME start);
  HRESULT Close();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

CORVEXA_EXPORT_END
