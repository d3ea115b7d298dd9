// VideoFrameEncoder: YUY2 or I420 frames into a video encoder of libavcodec; each packet goes to
// a callback with its presentation time, its decode time and whether it starts a GOP. The
// video encoder filters share it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dshow/record/encoder_support.h"

class VideoFrameEncoder {
 public:
  struct Settings {
    std::string encoder;  // libavcodec's encoder name
    int width = 0, height = 0;  // of the input frames
    bool yuy2 = true;           // else I420
    int outWidth = 0, outHeight = 0;  // of the encoded pictures; 0: the input's
    bool fieldOnly = false;           // encode one field of each frame (every other line)
    int frameRateNum = 30000, frameRateDen = 1001;
    int sarNum = 1, sarDen = 1;
    int gop = 15;
    int maxBFrames = 0;
    int64_t bitRate = 0, minRate = 0, maxRate = 0, bufferSize = 0;  // bits and bit/s
    bool closedGop = false;
    int profile = -1, level = -1;  // libavcodec's numbers, -1 for the encoder's choice
    int qscale = 0;                // fixed quantiser (1..31) instead of a bit rate; 0: rate control
    std::vector<std::pair<std::string, std::string>> options;  // the encoder's private options
  };
  using Sink = std::function<HRESULT(const EncodedUnit&)>;

  // Null when the encoder is missing or refuses the settings (logged under `tag`).
  static std::unique_ptr<VideoFrameEncoder> Open(const Settings& settings, const char* tag);
  ~VideoFrameEncoder();

  // One frame; the first frame's time anchors the output times. A short frame is skipped.
  HRESULT Push(const BYTE* data, LONG length, REFERENCE_TIME firstStart, const Sink& sink);
  // ATSC A/53 caption triplets (cc_data) the next pushed frame carries in its picture user data,
  // where the encoder writes them (MPEG-2).
  void SetNextFrameCaptions(std::vector<BYTE> triplets);
  HRESULT Flush(const Sink& sink);
  // What the encoder states for a container (its global header), maybe empty.
  std::vector<BYTE> Extradata() const;

 private:
  struct State;
  explicit VideoFrameEncoder(std::unique_ptr<State> state);
  HRESULT Drain(const Sink& sink);
  std::unique_ptr<State> m_state;
};

CORVEXA_EXPORT_END
