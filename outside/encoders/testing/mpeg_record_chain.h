// The minimal MPEG recording chain the recording tool and the tests wire: the maker's record
// values (21 values with the five format templates, and their derivation from what the host
// asks), the encoder-multiplexer wiring in the order the analog graph uses, and a whole
// recording from the virtual analog card into the stock file writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interfaces/recording_filters.h"
#include "outside/encoders/testing/analog_record_source.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/graph_interfaces.h"

// Values in the order of the maker's record; names after what each value holds.
enum MpegRecordValue {
  kRecWidth, kRecHeight, kRecFrameRateCode, kRecAspect, kRecVideoFormat, kRecMpegFormat, kRecVideoBitRate,
  kRecSeqHeader, kRecGop, kRecSubGop, kRecAudioLayer, kRecSampleRate, kRecAudioBitRateCode, kRecStereoMode,
  kRecAudioQuality, kRecPackSize, kRecMuxFormat, kRecPackOptions, kRecMuxStreams, kRecConstantRate, kRecPeakRate,
  kRecValueCount
};

struct MpegRecordParams {
  LONG v[kRecValueCount];
};
static_assert(sizeof(MpegRecordParams) == 84);

enum MpegRecordFormat { kFormatMpeg1 = 0, kFormatMpeg2 = 1, kFormatVcd = 2, kFormatSvcd = 3, kFormatDvd = 4 };

// The host's request, as far as these formats read it.
struct MpegRecordRequest {
  LONG format = kFormatDvd;
  LONG width = 720, height = 480;
  LONG videoBitRate = 6000;  // kbit/s
  LONG variableRate = 0;
  LONG aspect = 1;
  LONG gop = 15, subGop = 3;
  LONG sampleRate = 48000;
  LONG audioBitRate = 224;  // kbit/s
  LONG stereoMode = 0;      // becomes value 13 plus one
};

MpegRecordParams MpegRecordTemplate(LONG format);
// The maker's code of an audio bit rate in kbit/s; a rate not in the table gives 11 (224).
LONG AudioBitRateCode(LONG kbps);
// S_OK for formats 0 to 4, E_NOTIMPL otherwise.
HRESULT ConvertMpegRecordParams(const MpegRecordRequest& request, bool ntsc, MpegRecordParams* out);

// Video pin and audio pin (either may be null) through the maker's encoders into the
// maker's multiplexer; `out` gets the multiplexer's output pin.
HRESULT ConnectMpegEncoderMux(IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, IPin** out,
                              const MpegRecordParams& params);

// Wires a chain from the source's video and audio pins (either may go unused) and gives the
// pin the sink takes.
using ChainWiring = std::function<HRESULT(IGraphBuilder* graph, IPin* video, IPin* audio, IPin** out)>;

ChainWiring MpegWiring(const MpegRecordParams& params);
// Audio alone through the Audio Encoder in its MP3 mode.
ChainWiring Mp3Wiring(const Mp3EncoderSettings& settings);
// The MP3 record as the analog MP3 recording fills it.
Mp3EncoderSettings Mp3RecordSettings(LONG sampleRate, LONG bits, LONG channels);

struct RecordingResult {
  HRESULT hr = S_OK;
  LONG completion = 0;  // the graph's completion event
};

// Runs the virtual analog card through the chain into the sink (its first input pin) to the end; with
// no sink the chain ends in a filter that writes by itself.
// With `runs`, the graph runs that many times, stopping in between; `beforeRun` comes first each time.
RecordingResult RecordChainInto(const RecordSourceFormat& format, const ChainWiring& wire, IBaseFilter* sink,
                                int runs = 1, const std::function<HRESULT(int run)>& beforeRun = {});
// The same into a file through the stock file writer.
RecordingResult RecordChain(const RecordSourceFormat& format, const ChainWiring& wire, const std::u16string& file);
// One part per file: the graph stops and runs again on the next name.
RecordingResult RecordChainParts(const RecordSourceFormat& format, const ChainWiring& wire,
                                 const std::vector<std::u16string>& files);

// Records `frames` frames from the virtual analog card with these values into `file` through the
// stock file writer; the card's size, rates and sample rate follow the values.
RecordingResult RecordMpeg(const MpegRecordParams& params, const std::u16string& file, int64_t frames);
// The same chain into any sink filter (its first input pin).
RecordingResult RecordMpegInto(const MpegRecordParams& params, IBaseFilter* sink, int64_t frames);

// The card's capture format for these values (size, frame rate, sample rate).
RecordSourceFormat SourceFormatFor(const MpegRecordParams& params, int64_t frames);
