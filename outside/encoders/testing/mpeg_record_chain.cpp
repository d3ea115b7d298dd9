/*
 * Builds recording graphs and runs them to their end: an analog source, a chain passed in as a
 * callable, and a sink. For MPEG, one array of values describes the whole recording;
 * SourceFormatFor reads the capture size and rate out of it and ConnectMpegEncoderMux the encoder
 * and multiplexer settings. The Record functions all end in RecordChainInto, which builds the
 * graph once and then runs it once for each part. RecordChainParts supplies a file writer and
 * gives it the next name before each run. The first failure ends the recording.
 */
#include "outside/encoders/testing/mpeg_record_chain.h"

#include "platform/dshow/record/record_outcome.h"

#include <algorithm>

#include "interfaces/recording_filters.h"
#include "outside/encoders/testing/graph_helpers.h"
#include "outside/encoders/recording_filters.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"

using namespace recording_chain;

namespace {

// One row per format, indexed by the format number, with its values in the order of the kRec
// indices. Conversion starts from a copy of the row, so whatever a format's case does not set
// keeps the value given here.
constexpr MpegRecordParams kTemplates[5] = {
    {{320, 240, 3, 1, 2, 1, 2000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 1, 0, 0, 1, 2000}},
    {{640, 480, 3, 1, 2, 0, 4000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 2, 0, 0, 1, 8000}},
    {{352, 240, 3, 1, 2, 1, 1152, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 3, 1, 0, 1, 1152}},
    {{480, 480, 3, 1, 2, 0, 2200, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 2, 1, 0, 1, 2200}},
    {{720, 480, 3, 1, 2, 0, 6000, 1, 15, 3, 2, 48000, 11, 1, 2, 2048, 4, 1, 0, 1, 8000}},
};

// A rate's code is its position counted from 1: 32 is code 1, 128 is code 8 and 224 is code 11.
constexpr LONG kAudioRates[18] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};

}  // namespace

// Out-of-range formats take the nearest row, -1 the first and 9 the last, unlike
// ConvertMpegRecordParams, which refuses them.
MpegRecordParams MpegRecordTemplate(LONG format) { return kTemplates[std::clamp<LONG>(format, 0, 4)]; }

LONG AudioBitRateCode(LONG kbps) {
  for (LONG i = 0; i < 18; ++i)
    if (kAudioRates[i] == kbps) return i + 1;
  // A rate that is not in the table, such as 200, gets the code of 224.
  return 11;
}

// Fits a request to what its format and TV standard allow: the size is snapped first, then the
// format's template row is copied and the fields open to the user are replaced. *out is written
// only on success, so a refused format leaves the caller's values untouched.
HRESULT ConvertMpegRecordParams(const MpegRecordRequest& r, bool ntsc, MpegRecordParams* out) {
  if (!out) return E_POINTER;
  if (r.format < 0 || r.format > 4) return E_NOTIMPL;
  LONG w = r.width, h = r.height;
  // Widths come in pairs, one for each standard, and either one is moved to the standard in use:
  // 384 with ntsc becomes 320x240, and 640 without it becomes 704x576. For 352 the requested
  // height decides between full and half height. A width not listed here passes through with its
  // height unchanged.
  if (w == 160 || w == 176) {
    w = ntsc ? 160 : 176;
    h = ntsc ? 120 : 144;
  } else if (w == 320 || w == 384) {
    w = ntsc ? 320 : 384;
    h = ntsc ? 240 : 288;
  } else if (w == 352) {
    h = r.height >= 480 ? (ntsc ? 480 : 576) : (ntsc ? 240 : 288);
  } else if (w == 480 || w == 720) {
    h = ntsc ? 480 : 576;
  } else if (w == 640 || w == 704) {
    w = ntsc ? 640 : 704;
    h = ntsc ? 480 : 576;
  }
  // These codes must agree with the table in SourceFormatFor, where 3 is 30000/1001 and 2 is 25
  // frames per second.
  const LONG frameRateCode = ntsc ? 3 : 2, videoFormat = ntsc ? 2 : 1;
  const LONG audioCode = AudioBitRateCode(r.audioBitRate);
  MpegRecordParams p = kTemplates[r.format];
  // Only the first two formats take the snapped size; the other three keep their template's width
  // and set just the height by standard.
  switch (r.format) {
    case kFormatMpeg1:
    case kFormatMpeg2:
      p.v[kRecWidth] = w;
      p.v[kRecHeight] = h;
      p.v[kRecFrameRateCode] = frameRateCode;
      p.v[kRecAspect] = r.aspect;
      p.v[kRecVideoFormat] = videoFormat;
      // MPEG-1 is held to 1000 to 2000, so 4000 becomes 2000; MPEG-2 takes the request as it is.
      p.v[kRecVideoBitRate] = r.format == kFormatMpeg1 ? std::clamp<LONG>(r.videoBitRate, 1000, 2000) : r.videoBitRate;
      p.v[kRecSampleRate] = r.sampleRate;
      p.v[kRecAudioBitRateCode] = audioCode;
      p.v[kRecStereoMode] = r.stereoMode + 1;
      p.v[kRecGop] = r.gop;
      p.v[kRecSubGop] = r.subGop;
      // MPEG-1 has a fixed peak, while MPEG-2 uses its own video bit rate, which must already be
      // set above.
      p.v[kRecPeakRate] = r.format == kFormatMpeg1 ? 2000 : p.v[kRecVideoBitRate];
      break;
    case kFormatVcd:
      p.v[kRecHeight] = ntsc ? 240 : 288;
      p.v[kRecFrameRateCode] = frameRateCode;
      p.v[kRecVideoFormat] = videoFormat;
      break;
    case kFormatSvcd:
      p.v[kRecHeight] = ntsc ? 480 : 576;
      p.v[kRecFrameRateCode] = frameRateCode;
      p.v[kRecVideoFormat] = videoFormat;
      break;
    case kFormatDvd:
      p.v[kRecHeight] = ntsc ? 480 : 576;
      p.v[kRecFrameRateCode] = frameRateCode;
      p.v[kRecVideoFormat] = videoFormat;
      // Held to 2000 to 8000, so the rate can't pass the fixed peak of 8000 set below.
      p.v[kRecVideoBitRate] = std::clamp<LONG>(r.videoBitRate, 2000, 8000);
      p.v[kRecAudioBitRateCode] = audioCode;
      p.v[kRecPeakRate] = 8000;
      break;
  }
  // Applies to all five formats and overrides the template. The sense is reversed: a request for
  // variable rate stores 0.
  p.v[kRecConstantRate] = r.variableRate == 0 ? 1 : 0;
  *out = p;
  return S_OK;
}

// Either source pin may be null, which leaves out that encoder and its multiplexer input. Each
// encoder is added, connected and only then given its parameters. The multiplexer comes last, and
// its open output goes to the caller with a reference to release.
HRESULT ConnectMpegEncoderMux(IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, IPin** out,
                              const MpegRecordParams& params) {
  if (!out) return E_POINTER;
  HRESULT hr = RegisterRecordingFilters();
  if (FAILED(hr)) return hr;
  const LONG* v = params.v;
  ComPtr<IBaseFilter> videoEncoder, audioEncoder, mux;
  if (videoPin) {
    if (FAILED(hr = CreateFilter(CLSID_CorvexaVideoEncoder, &videoEncoder))) return hr;
    graph->AddFilter(videoEncoder.Get(), kVideoEncoderName);
    ComPtr<IPin> in = PinOf(videoEncoder.Get(), PINDIR_INPUT, 0);
    if (!in) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(videoPin, in.Get(), nullptr))) return hr;
    // Rate switch first, then the eight stream values, as the analog graph sets them.
    if (auto rate = Query<IVideoEncoderRateControl>(videoEncoder.Get())) {
      rate->SetRateSwitch(v[kRecConstantRate]);
      // The peak is sent only for variable rate, where the constant-rate flag is 0.
      if (v[kRecConstantRate] == 0) rate->SetRateDependentValue(v[kRecPeakRate]);
      rate->ApplyRate(1);
    }
    auto stream = Query<IVideoEncoderStream>(videoEncoder.Get());
    if (!stream) return E_NOINTERFACE;
    // Copied into a local array in the order of the call's arguments, because SetStreamValues
    // takes each value by address.
    LONG values[8] = {v[kRecMpegFormat], v[kRecSeqHeader], v[kRecVideoBitRate], v[kRecGop],
                      v[kRecSubGop],     v[kRecFrameRateCode], v[kRecAspect], v[kRecVideoFormat]};
    hr = stream->SetStreamValues(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                                 &values[7]);
    if (FAILED(hr)) return hr;
  }
  if (audioPin) {
    if (FAILED(hr = CreateFilter(CLSID_CorvexaAudioEncoder, &audioEncoder))) return hr;
    graph->AddFilter(audioEncoder.Get(), kAudioEncoderName);
    ComPtr<IPin> in = PinOf(audioEncoder.Get(), PINDIR_INPUT, 0);
    if (!in) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(audioPin, in.Get(), nullptr))) return hr;
    auto audio = Query<IAudioEncoderParams>(audioEncoder.Get());
    if (!audio) return E_NOINTERFACE;
    hr = audio->SetParams(v[kRecAudioLayer], v[kRecAudioBitRateCode], v[kRecStereoMode], v[kRecAudioQuality],
                          v[kRecSampleRate]);
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr = CreateFilter(CLSID_CorvexaMultiplexer, &mux))) return hr;
  graph->AddFilter(mux.Get(), kMultiplexerName);
  if (videoEncoder) {
    ComPtr<IPin> from = PinOf(videoEncoder.Get(), PINDIR_OUTPUT, 0), to = PinOf(mux.Get(), PINDIR_INPUT, 0);
    if (!from || !to) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(from.Get(), to.Get(), nullptr))) return hr;
  }
  if (audioEncoder) {
    // Audio is tied to the second multiplexer input, with or without video on the first.
    ComPtr<IPin> from = PinOf(audioEncoder.Get(), PINDIR_OUTPUT, 0), to = PinOf(mux.Get(), PINDIR_INPUT, 1);
    if (!from || !to) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(from.Get(), to.Get(), nullptr))) return hr;
  }
  auto props = Query<IMultiplexerProperties>(mux.Get());
  if (!props) return E_NOINTERFACE;
  // Property numbers start at 1, so property n takes entry n - 1; property 4 has the fixed value
  // 1.
  const LONG muxValues[5] = {v[kRecPackSize], v[kRecMuxFormat], v[kRecPackOptions], 1, v[kRecMuxStreams]};
  for (LONG n = 1; n <= 5; ++n) hr = props->SetProperty(n, &muxValues[n - 1]);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> output = PinOf(mux.Get(), PINDIR_OUTPUT, 0);
  if (!output) return E_FAIL;
  *out = output.Detach();
  return S_OK;
}

RecordSourceFormat SourceFormatFor(const MpegRecordParams& params, int64_t frames) {
  static constexpr int kRates[5][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}};
  RecordSourceFormat f;
  f.width = params.v[kRecWidth];
  f.height = params.v[kRecHeight];
  LONG code = params.v[kRecFrameRateCode];
  // Unknown codes fall back to 30000/1001, which also keeps the table index in range.
  if (code < 0 || code > 4) code = 3;
  f.frameRateNum = kRates[code][0];
  f.frameRateDen = kRates[code][1];
  f.sampleRate = params.v[kRecSampleRate];
  f.frames = frames;
  return f;
}

// Builds source, chain and sink once, then runs the same graph as many times as asked. beforeRun
// is called while the graph is stopped, which is the moment to give a writer its next file name.
// The call blocks until the last run has ended or one has failed, and the completion code returned
// is that of the last run waited for.
RecordingResult RecordChainInto(const RecordSourceFormat& format, const ChainWiring& wire, IBaseFilter* sink,
                                int runs, const std::function<HRESULT(int run)>& beforeRun) {
  RecordingResult result;
  auto fail = [&](HRESULT hr) {
    result.hr = hr;
    return result;
  };
  CoInitialize(nullptr);
  RegisterStockClassObjects();
  ComPtr<IGraphBuilder> graph;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(graph.GetAddressOf()));
  if (FAILED(hr)) return fail(hr);
  ComPtr<IPin> video, audio;
  if (FAILED(hr = AddAnalogRecordSource(graph.Get(), format, video.GetAddressOf(), audio.GetAddressOf()))) return fail(hr);
  ComPtr<IPin> chainOut;
  if (FAILED(hr = wire(graph.Get(), video.Get(), audio.Get(), chainOut.GetAddressOf()))) return fail(hr);
  // A chain with no pin left over ends in a writer of its own.
  if (sink && chainOut) {
    graph->AddFilter(sink, u"Sink");
    ComPtr<IPin> sinkIn = PinOf(sink, PINDIR_INPUT, 0);
    if (!sinkIn) return fail(E_FAIL);
    if (FAILED(hr = graph->ConnectDirect(chainOut.Get(), sinkIn.Get(), nullptr))) return fail(hr);
  }
  auto control = Query<IMediaControl>(graph.Get());
  auto events = Query<IMediaEvent>(graph.Get());
  if (!control || !events) return fail(E_NOINTERFACE);
  for (int run = 0; run < runs; ++run) {
    if (beforeRun && FAILED(hr = beforeRun(run))) return fail(hr);
    if (FAILED(hr = control->Run())) return fail(hr);
    // Waits without a time limit, so the chain must signal an end; the stop times set on the
    // source pins are what bring it about.
    const RecordOutcome outcome = WaitForRecording(events.Get(), INFINITE);
    result.completion = outcome.code;
    // Stopped before the outcome is judged, so a failed run does not leave the graph running
    // either.
    control->Stop();
    // Any ending other than EC_COMPLETE must come out as a failure: the reported reason is used if
    // it is an error code, otherwise E_FAIL.
    result.hr = outcome.code == EC_COMPLETE ? S_OK : FAILED(outcome.reason) ? outcome.reason : E_FAIL;
    if (FAILED(result.hr)) break;
  }
  return result;
}

RecordingResult RecordChain(const RecordSourceFormat& format, const ChainWiring& wire, const std::u16string& file) {
  return RecordChainParts(format, wire, {file});
}

// Records one part per file name, in list order, through a single writer. The callback holds
// references to the local sink and the caller's list, which is sound because RecordChainInto
// returns before either goes away. An empty list builds the graph but runs nothing.
RecordingResult RecordChainParts(const RecordSourceFormat& format, const ChainWiring& wire,
                                 const std::vector<std::u16string>& files) {
  RecordingResult result;
  CoInitialize(nullptr);
  RegisterStockClassObjects();
  ComPtr<IBaseFilter> writer;
  if (FAILED(result.hr = CreateFilter(CLSID_FileWriter, writer.GetAddressOf()))) return result;
  auto sink = Query<IFileSinkFilter2>(writer.Get());
  if (!sink) {
    result.hr = E_NOINTERFACE;
    return result;
  }
  // Makes the writer replace a file that already exists.
  sink->SetMode(AM_FILE_OVERWRITE);
  // Stopped between the parts, the writer takes the next name, as a recording split by stopping
  // and restarting the graph does.
  return RecordChainInto(format, wire, writer.Get(), static_cast<int>(files.size()),
                         [&](int run) { return sink->SetFileName(files[static_cast<size_t>(run)].c_str(), nullptr); });
}

// The source format and the chain come from the same params, so the captured size and rate match
// what the encoders are told.
RecordingResult RecordMpegInto(const MpegRecordParams& params, IBaseFilter* sink, int64_t frames) {
  return RecordChainInto(SourceFormatFor(params, frames), MpegWiring(params), sink);
}

RecordingResult RecordMpeg(const MpegRecordParams& params, const std::u16string& file, int64_t frames) {
  return RecordChain(SourceFormatFor(params, frames), MpegWiring(params), file);
}

ChainWiring MpegWiring(const MpegRecordParams& params) {
  // Holds its own copy of the params, so the wiring can outlive the caller's.
  return [params](IGraphBuilder* graph, IPin* video, IPin* audio, IPin** out) {
    return ConnectMpegEncoderMux(graph, video, audio, out, params);
  };
}

// Uses the same audio encoder filter as the MPEG chain, but through its MP3 interface and with no
// multiplexer. The video pin is ignored and stays unconnected, and the encoder's own output
// becomes the end of the chain.
ChainWiring Mp3Wiring(const Mp3EncoderSettings& settings) {
  return [settings](IGraphBuilder* graph, IPin*, IPin* audio, IPin** out) -> HRESULT {
    HRESULT hr = RegisterRecordingFilters();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> encoder;
    if (FAILED(hr = CreateFilter(CLSID_CorvexaAudioEncoder, encoder.GetAddressOf()))) return hr;
    graph->AddFilter(encoder.Get(), kAudioEncoderName);
    ComPtr<IPin> in = PinOf(encoder.Get(), PINDIR_INPUT, 0);
    if (!in) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(audio, in.Get(), nullptr))) return hr;
    auto mp3 = Query<IMp3EncoderParams>(encoder.Get());
    if (!mp3) return E_NOINTERFACE;
    // As the analog graph does: the fixed MPEG values first, then the MP3 record.
    mp3->SetParams(3, 11, 1, 2, 44100);
    if (FAILED(hr = mp3->SetMp3Settings(settings))) return hr;
    ComPtr<IPin> output = PinOf(encoder.Get(), PINDIR_OUTPUT, 0);
    if (!output) return E_FAIL;
    *out = output.Detach();
    return S_OK;
  };
}

Mp3EncoderSettings Mp3RecordSettings(LONG sampleRate, LONG bits, LONG channels) {
  // Starts from zeros, so the entries not set below, values[2] among them, stay 0.
  Mp3EncoderSettings settings{};
  settings.values[0] = sampleRate;
  settings.values[1] = bits;
  settings.values[3] = 80;
  settings.values[4] = 160;
  settings.values[5] = 5;
  settings.values[6] = 4;
  settings.values[7] = 3;
  settings.values[8] = channels;
  return settings;
}
