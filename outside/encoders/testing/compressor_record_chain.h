// The compressor chains the tool and tests wire, as the analog AVI and WAV recordings build
// them: compressors bound by name out of the system device enumerator's categories, their
// output formats chosen through IAMStreamConfig, the video quality through IAMVideoCompression.
#pragma once

#include <string>

#include "outside/encoders/testing/mpeg_record_chain.h"
#include "platform/com/guid.h"

struct AudioCompression {
  std::u16string name;  // an audio compressor's name, "ACM Wrapper" or "LAME Audio Encoder"
  DWORD rate = 0;       // 0: the format the compressor picks
  WORD channels = 0;
  WORD bits = 0;  // 0: any
  DWORD bytesPerSecond = 0;  // 0: any
};

// The category's device of this exact name; E_FAIL when there is none.
HRESULT BindCompressor(REFGUID category, const std::u16string& name, IBaseFilter** filter);
// A filter registered under this exact name, through a graph's registered-filter collection.
HRESULT CreateRegisteredFilterByName(const std::u16string& name, IBaseFilter** filter);
// The first of the pin's IAMStreamConfig formats that matches, set on it.
HRESULT SetCompressorFormat(IPin* output, const AudioCompression& audio);

// Video through the named video compressor (empty: raw) at this quality (negative: its
// default), audio through the audio compressor, both into the AVI Mux.
ChainWiring CompressedAviWiring(const std::u16string& videoCompressor, double quality, const AudioCompression& audio);
// Audio through the compressor into WAV Dest; "LAME Audio Encoder" straight to the file writer.
ChainWiring CompressedWavWiring(const AudioCompression& audio);
