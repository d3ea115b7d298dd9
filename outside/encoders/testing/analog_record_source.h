// The recording chains' source: the virtual analog card's capture filter, unpaced, tuned to a
// channel with a picture and a tone. Its "Capture" and "Audio" pins take the chain's size, frame
// rate and sample rate through IAMStreamConfig and end after the recorded length through
// IAMStreamControl, so every chain records what the analog graph would hand it.
#pragma once

#include <cstdint>

#include "platform/com/comptr.h"
#include "platform/dshow/core/graph_interfaces.h"

struct RecordSourceFormat {
  int width = 720;
  int height = 480;
  int frameRateNum = 30000;  // frames per second as a fraction
  int frameRateDen = 1001;
  int sampleRate = 48000;
  int channels = 2;
  int bits = 16;
  int64_t frames = 60;  // the recorded length, as a frame count
};

// The card's frame duration for this rate: a rate above the broadcast's is captured at the
// broadcast's (the encoders count frames at their own rate).
REFERENCE_TIME CaptureFrameDuration(const RecordSourceFormat& format);

// Adds the card's capture filter to the graph, set up for `format`; hands out its video and
// audio pins.
HRESULT AddAnalogRecordSource(IGraphBuilder* graph, const RecordSourceFormat& format, IPin** video, IPin** audio);
