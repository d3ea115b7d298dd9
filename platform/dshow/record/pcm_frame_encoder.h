// PcmFrameEncoder: 16-bit interleaved PCM into an audio encoder of libavcodec, cut into the
// encoder's frames; each encoded frame goes to a callback with its times. The audio encoder
// filters share it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/record/encoder_support.h"

class PcmFrameEncoder {
 public:
  struct Settings {
    std::string encoder;  // libavcodec's encoder name
    int sampleRate = 48000;
    int channels = 2;
    int64_t bitRate = 0;       // bit/s; 0 for quality mode
    double quality = -1;       // quality mode: libavcodec's quality scale
    int compressionLevel = -1;  // the encoder's speed/quality trade, -1 for its default
    int cutoff = 0;             // Hz, 0 for the encoder's choice
  };
  using Sink = std::function<HRESULT(const EncodedUnit&)>;

  // Null when the encoder is missing or refuses the settings (logged under `tag`).
  static std::unique_ptr<PcmFrameEncoder> Open(const Settings& settings, const char* tag);
  ~PcmFrameEncoder();

  // The first sample's time anchors the output times.
  HRESULT Push(const BYTE* data, LONG length, REFERENCE_TIME firstStart, const Sink& sink);
  // Pads the last frame with silence and drains the encoder.
  HRESULT Flush(const Sink& sink);
  // The decoder configuration the encoder states (AAC's AudioSpecificConfig), maybe empty.
  std::vector<BYTE> Extradata() const;
  int64_t BitRate() const;
  // Bytes of one encoded frame where the codec fixes it (WMA), else 0.
  int BlockAlign() const;
  // Samples per channel in one frame.
  int FrameSize() const;

 private:
  struct State;
  explicit PcmFrameEncoder(std::unique_ptr<State> state);
  HRESULT Encode(bool flush, const Sink& sink);
  std::unique_ptr<State> m_state;
};

CORVEXA_EXPORT_END
