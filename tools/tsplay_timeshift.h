// tsplay's time-shift mode: the demultiplexer's video and audio go into a stream-buffer sink, the
// maker's playback object plays the buffer in a window while a recorder copies it into a file,
// and a fixed script pauses, resumes behind live, seeks back and stops.
#pragma once

#include <string>

#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"

struct TimeshiftStream {
  CMediaType type;
  unsigned pid = 0;
};

struct TimeshiftOptions {
  std::string folder;  // buffer, stub and recording
  bool quick = false;  // seconds instead of tens of seconds, for tests
  bool show = false;   // a presenter shows the window
};

// Runs the script on `capture` (source and demultiplexer already connected); 0 on success.
int RunTimeshift(CFilterGraph* capture, CMpeg2Demultiplexer* demux, const TimeshiftStream& video,
                 const TimeshiftStream& audio, const TimeshiftOptions& options);
