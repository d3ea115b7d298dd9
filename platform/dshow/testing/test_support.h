// Helpers shared by the media-graph tests: object creation, pins by index, a transport
// stream made by ffmpeg with its ffprobe counts.
#pragma once

#include <map>
#include <string>

#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/graph/cfiltergraph.h"

// Creates one of our objects with one reference held by the result.
template <class T>
ComPtr<T> MakeObject() {
  HRESULT hr = S_OK;
  T* object = new T(nullptr, &hr);
  return ComPtr<T>(object);
}

IPin* PinAt(CBaseFilter* filter, int index);

struct MadeTransportStream {
  std::string path;
  bool ok = false;
  std::string error;
  // ffprobe's packets per PID, and the PIDs of the elementary streams.
  std::map<unsigned, unsigned> ffprobePackets;
  // Transport packets per PID, counted straight from the file.
  std::map<unsigned, unsigned> filePackets;
  // Packets that start a payload unit, per PID.
  std::map<unsigned, unsigned> fileUnitStarts;
};

// Two programs (MPEG-2 video + MP2 audio, H.264 video + AC-3 audio), one PES per audio
// frame, made once per process in a temporary folder.
const MadeTransportStream& TestTransportStream();

// The bytes of TestTransportStream().
std::vector<BYTE> StreamBytes();

// Runs `graph` until it reports completion (which must be EC_COMPLETE), then stops it.
void RunToCompletion(CFilterGraph* graph);

// A temporary folder removed at exit; CORVEXA_HOME points at it.
const std::string& TestHome();
