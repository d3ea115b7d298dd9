// The H.264 recording chain the tool and tests wire: the 15 encoder values written as the
// property table in its order, the 19-value AAC block, and the MP4 multiplexer's properties
// in their order (8, 7, 1, 2, 5, then the callback).
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/recording_filters.h"
#include "outside/encoders/testing/mpeg_record_chain.h"

// What the host asks for, as far as this chain reads it.
struct H264RecordRequest {
  LONG width = 640, height = 480;
  LONG profile = 77;  // 66, 77 or 88
  LONG level = 30;
  LONG gop = 30;                 // 30 or 24
  LONG variableRate = 0;
  LONG bitRateKbps = 2000, peakKbps = 0;
  LONG frameRateHundredths = 2997;
  LONG aspectX = 0, aspectY = 0;  // 0: no aspect given
  LONG sampleRate = 48000;
  LONG audioBitRate = 128000;  // bit/s
  LONG streams = 3;            // 1 audio only, 3 video and audio
  LONG splitMB = 0;            // 0: one file
  std::u16string fileName;
  MP4FileCallback callback = nullptr;
  void* callbackContext = nullptr;
};

// The encoder's 15 values (value 1 first) as the graphs fill them.
void H264EncoderValues(const H264RecordRequest& request, LONG values[15]);
// The property writes: begin, the 21 rows of the table, end.
HRESULT SetH264EncoderParams(IBaseFilter* encoder, const LONG values[15]);
// Properties 8, 7, 1, 2, 5 in order; stops at the first failure.
HRESULT SetMP4MultiplexerParams(IBaseFilter* mux, LONG first, LONG second, LONG splitMB, const WCHAR* fileName);

ChainWiring H264Wiring(const H264RecordRequest& request);
RecordSourceFormat H264SourceFormat(const H264RecordRequest& request, int64_t frames);
