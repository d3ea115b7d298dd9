/*
 * Wires the source pins through an H.264 and an AAC encoder into an MP4 multiplexer that gets the
 * file name itself, so the wiring leaves its output pin null and the caller has no sink to
 * connect. The request is first flattened into 15 values, which are then spread over the encoder's
 * property table. Those two steps share nothing but the index order, so a change to one must be
 * matched in the other. Each encoder is connected to its source before it gets its parameters, and
 * the multiplexer gets its properties after its inputs are connected.
 */
#include "outside/encoders/testing/h264_record_chain.h"

#include "outside/encoders/recording_filters.h"
#include "outside/encoders/testing/graph_helpers.h"

using namespace recording_chain;

void H264EncoderValues(const H264RecordRequest& r, LONG v[15]) {
  v[0] = r.profile;
  v[1] = r.gop;
  // Counts pixels and is 1 only below 640x480: 320x240 gives 76800 and so 1, while 640x480 is
  // exactly 307200 and gives 0.
  v[2] = r.width * r.height < 307200 ? 1 : 0;
  v[3] = r.level;
  v[4] = 2;
  v[5] = r.variableRate ? 3 : 2;
  v[6] = r.bitRateKbps;
  v[7] = r.peakKbps;
  v[8] = 0;
  v[9] = r.frameRateHundredths;
  v[10] = 2;
  // An inverted flag: 1 means no aspect. Both sides must be positive, so 16 and 9 give 0, but 16
  // and 0 give 1.
  v[11] = (r.aspectX > 0 && r.aspectY > 0) ? 0 : 1;
  v[12] = r.aspectX;
  v[13] = r.aspectY;
  v[14] = 0;
}

HRESULT SetH264EncoderParams(IBaseFilter* encoder, const LONG v[15]) {
  if (!encoder) return E_POINTER;
  auto properties = Query<IH264EncoderProperties>(encoder);
  if (!properties) return S_OK;  // the graphs go on whatever the filter answers
  struct Row {
    const GUID* property;
    LONG value;
    bool written;
  };
  // Without an aspect the X and Y rows are skipped, not written as zeros, so 19 of the 21 rows go
  // out.
  const bool aspectGiven = v[11] == 0;
  // Rows are written from top to bottom, so their order here is the order the encoder sees. Bit
  // rates change from kbit/s to bit/s on the way: 2000 becomes 2000000.
  const Row rows[] = {
      {&H264_PROFILE, v[0], true},         {&H264_LEVEL, v[3], true},
      {&H264_PROPERTY_3, v[8], true},      {&H264_FRAME_RATE, v[9], true},
      {&H264_PROPERTY_5, v[9], true},      {&H264_ASPECT_UNSET, v[11], true},
      {&H264_ASPECT_X, v[12], aspectGiven}, {&H264_ASPECT_Y, v[13], aspectGiven},
      {&H264_GOP_LENGTH, v[1], true},      {&H264_PROPERTY_10, 2, true},
      {&H264_B_PICTURES, v[4], true},      {&H264_RATE_CONTROL, v[5], true},
      {&H264_BIT_RATE, v[6] * 1000, true}, {&H264_PEAK_BIT_RATE, v[7] * 1000, true},
      {&H264_PROPERTY_15, 0, true},        {&H264_PROPERTY_16, v[14], true},
      {&H264_PROPERTY_17, 1, true},        {&H264_PROPERTY_18, 0, true},
      {&H264_PROPERTY_19, 0, true},        {&H264_PROPERTY_20, 1, true},
      {&H264_PROPERTY_21, 0, true},
  };
  properties->BeginSettings();
  for (const Row& row : rows) {
    if (!row.written) continue;
    VARIANT value{};
    value.vt = kVtInt;
    value.lVal = row.value;
    properties->SetValue(row.property, &value);
  }
  properties->EndSettings(0);
  return S_OK;
}

HRESULT SetMP4MultiplexerParams(IBaseFilter* mux, LONG first, LONG second, LONG splitMB, const WCHAR* fileName) {
  if (!mux || !fileName) return E_POINTER;
  auto properties = Query<IMP4MultiplexerProperties>(mux);
  if (!properties) return E_FAIL;
  // No splitting is 0 in the request but -1 for the multiplexer.
  const LONG split = splitMB == 0 ? -1 : splitMB, one = 1;
  // The name is passed as the string pointer itself; the numbers below are passed by address.
  HRESULT hr = properties->SetProperty(kMP4FileName, fileName);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4SplitSize, &split);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4Property1, &one);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4Property2, &second);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4Streams, &first);
  return hr;
}

RecordSourceFormat H264SourceFormat(const H264RecordRequest& r, int64_t frames) {
  RecordSourceFormat f;
  f.width = r.width;
  f.height = r.height;
  // The rate is in hundredths, so 2397 stands for 24000/1001. 2997 and unlisted values take
  // 30000/1001. Channels and bits keep their defaults of 2 and 16.
  switch (r.frameRateHundredths) {
    case 2397: f.frameRateNum = 24000, f.frameRateDen = 1001; break;
    case 2400: f.frameRateNum = 24, f.frameRateDen = 1; break;
    case 2500: f.frameRateNum = 25, f.frameRateDen = 1; break;
    case 3000: f.frameRateNum = 30, f.frameRateDen = 1; break;
    default: f.frameRateNum = 30000, f.frameRateDen = 1001;
  }
  f.sampleRate = r.sampleRate;
  f.frames = frames;
  return f;
}

ChainWiring H264Wiring(const H264RecordRequest& request) {
  return [request](IGraphBuilder* graph, IPin* videoPin, IPin* audioPin, IPin** out) -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr = RegisterRecordingFilters();
    if (FAILED(hr)) return hr;
    // Any value but 1 wires video; audio is wired in either case.
    const bool withVideo = request.streams != 1;
    ComPtr<IBaseFilter> videoEncoder, audioEncoder, mux;
    if (withVideo) {
      if (FAILED(hr = CreateFilter(CLSID_CorvexaH264Encoder, videoEncoder.GetAddressOf()))) return hr;
      graph->AddFilter(videoEncoder.Get(), kH264EncoderName);
      ComPtr<IPin> in = PinOf(videoEncoder.Get(), PINDIR_INPUT, 0);
      if (!in || graph->ConnectDirect(videoPin, in.Get(), nullptr) != S_OK) return E_FAIL;
      LONG values[15];
      H264EncoderValues(request, values);
      SetH264EncoderParams(videoEncoder.Get(), values);
    }
    if (FAILED(hr = CreateFilter(CLSID_CorvexaAACEncoder, audioEncoder.GetAddressOf()))) return hr;
    graph->AddFilter(audioEncoder.Get(), kAACEncoderName);
    ComPtr<IPin> audioIn = PinOf(audioEncoder.Get(), PINDIR_INPUT, 0);
    if (!audioIn) return E_FAIL;
    // A direct connection is tried first; Connect may then put other filters in between, such as a
    // converter.
    if (graph->ConnectDirect(audioPin, audioIn.Get(), nullptr) != S_OK &&
        graph->Connect(audioPin, audioIn.Get()) != S_OK)
      return E_FAIL;
    if (auto aac = Query<IAACEncoderParams>(audioEncoder.Get())) {
      AACEncoderBlock block{};
      aac->Prepare();
      aac->GetBlock(&block);
      // What GetBlock returned is thrown away, so each entry not set below goes out as 0.
      block = AACEncoderBlock{};
      block.values[0] = request.sampleRate;
      block.values[1] = block.values[4] = 1;
      block.values[2] = request.audioBitRate;
      block.values[3] = 1;
      block.values[5] = 24000;
      block.values[7] = 100;
      block.values[16] = 1;
      block.values[18] = 1;
      if (FAILED(hr = aac->SetBlock(&block))) return hr;
    }
    if (FAILED(hr = CreateFilter(CLSID_CorvexaMP4Multiplexer, mux.GetAddressOf()))) return hr;
    graph->AddFilter(mux.Get(), kMP4MultiplexerName);
    if (videoEncoder) {
      ComPtr<IPin> from = PinOf(videoEncoder.Get(), PINDIR_OUTPUT, 0), to = PinOf(mux.Get(), PINDIR_INPUT, 0);
      if (!from || !to) return E_FAIL;
      if (FAILED(hr = graph->ConnectDirect(from.Get(), to.Get(), nullptr))) return hr;
    }
    // Audio uses the second input even when no video is connected to the first.
    ComPtr<IPin> from = PinOf(audioEncoder.Get(), PINDIR_OUTPUT, 0), to = PinOf(mux.Get(), PINDIR_INPUT, 1);
    if (!from || !to) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(from.Get(), to.Get(), nullptr))) return hr;
    hr = SetMP4MultiplexerParams(mux.Get(), request.streams, 2, request.splitMB, request.fileName.c_str());
    if (FAILED(hr)) return hr;
    if (request.callback) {
      // Needs no null check: SetMP4MultiplexerParams has just succeeded through this same
      // interface.
      auto properties = Query<IMP4MultiplexerProperties>(mux.Get());
      MP4FileCallbackRecord record{request.callback, request.callbackContext};
      if (FAILED(hr = properties->SetProperty(kMP4FileCallback, &record))) return hr;
    }
    return S_OK;
  };
}
