// SbeMuxWriter: multiplexes elementary-stream samples (MPEG-1/2 and H.264 video, MPEG audio,
// AC-3, AAC in ADTS) with their times into an MPEG-2 program stream or a transport stream that
// plays on its own; streams the container cannot hold are left out. Samples are cut into access
// units (pictures, audio frames) whatever their boundaries; a sample's time belongs to the first
// unit that begins in it, as a PES header's does. The file keeps the stream's times and they rise
// in every stream: decode times come from the pictures' reordering, a wrap of the broadcast clock
// or a jump in it is carried over, and a picture that may be cut off at the end is left out.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/core/cmediatype.h"

class SbeMuxWriter {
 public:
  SbeMuxWriter();
  ~SbeMuxWriter();
  SbeMuxWriter(const SbeMuxWriter&) = delete;
  SbeMuxWriter& operator=(const SbeMuxWriter&) = delete;

  enum class Container { ProgramStream, TransportStream };
  // A transport stream for the usual transport-stream file names, else a program stream.
  static Container ContainerForPath(const std::string& path);
  // True when at least one of `streams` can go into the container.
  static bool Carries(const std::vector<CMediaType>& streams, Container container);

  HRESULT Open(const std::string& path, const std::vector<CMediaType>& streams, Container container);
  HRESULT Write(DWORD stream, const BYTE* data, size_t size, bool timed, REFERENCE_TIME start);
  HRESULT Close();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

CORVEXA_EXPORT_END
