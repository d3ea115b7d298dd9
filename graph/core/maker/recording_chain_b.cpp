// The recording chain's operations: AAC and H.264 encoders, MP4 multiplexer.
#include <cstring>

#include "graph/core/cbasegraph.h"
#include "graph/core/maker/maker_ops_b.h"

namespace maker_ops {

namespace {

// A direct connection to the encoder's first free input; the AAC encoder alone may fall back to
// an intelligent one.
HRESULT ConnectEncoder(IBaseFilter* encoder, IGraphBuilder* graph, IPin* upstream, IPin** encoderOut,
                       bool intelligentFallback) {
  // Cleared before the checks, so a caller that ignores the result finds null after an early
  // failure and not a stale pin.
  if (encoderOut) *encoderOut = nullptr;
  if (!encoder || !graph || !upstream || !encoderOut) return E_POINTER;
  ComPtr<IPin> input;
  // A lookup that succeeds without giving a pin counts as a failure too.
  if (FAILED(CBaseGraph::GetPinByMediaType(encoder, PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) || !input)
    return E_FAIL;
  // Only S_OK counts as connected; another success code falls through to E_FAIL. ConnectDirect
  // joins the two pins with nothing between them, while Connect may add intermediate filters to
  // the graph.
  if (graph->ConnectDirect(upstream, input.Get(), nullptr) == S_OK ||
      (intelligentFallback && graph->Connect(upstream, input.Get()) == S_OK))
    return CBaseGraph::GetPin(encoder, PINDIR_OUTPUT, 0, encoderOut);
  return E_FAIL;
}

// The H.264 property writes in their order: the value's number (1-based, 0 for a constant)
// times a factor, or the constant; the aspect pair only when value 12 is 0.
struct H264Row {
  // Held as an address, so the table refers to the GUID objects and does not copy them.
  const GUID* property;
  int value;
  LONG factorOrConstant;
  bool onlyWithAspect;
};
constexpr H264Row kH264Rows[] = {
    {&H264_PROFILE, 1, 1, false},         {&H264_LEVEL, 4, 1, false},
    {&H264_PROPERTY_3, 9, 1, false},      {&H264_FRAME_RATE, 10, 1, false},
    {&H264_PROPERTY_5, 10, 1, false},     {&H264_ASPECT_UNSET, 12, 1, false},
    {&H264_ASPECT_X, 13, 1, true},        {&H264_ASPECT_Y, 14, 1, true},
    {&H264_GOP_LENGTH, 2, 1, false},      {&H264_PROPERTY_10, 0, 2, false},
    {&H264_B_PICTURES, 5, 1, false},      {&H264_RATE_CONTROL, 6, 1, false},
    {&H264_BIT_RATE, 7, 1000, false},     {&H264_PEAK_BIT_RATE, 8, 1000, false},
    {&H264_PROPERTY_15, 0, 0, false},     {&H264_PROPERTY_16, 15, 1, false},
    {&H264_PROPERTY_17, 0, 1, false},     {&H264_PROPERTY_18, 0, 0, false},
    {&H264_PROPERTY_19, 0, 0, false},     {&H264_PROPERTY_20, 0, 1, false},
    {&H264_PROPERTY_21, 0, 0, false},
};
// Stops the build when a row is added or lost without this number being changed as well.
static_assert(std::size(kH264Rows) == 21);

// The connection's own code goes back unchanged, unlike ConnectEncoder, which turns failures into
// E_FAIL.
HRESULT ConnectMuxInput(IBaseFilter* mux, IGraphBuilder* graph, IPin* upstream, int index) {
  ComPtr<IPin> input;
  HRESULT hr = CBaseGraph::GetPin(mux, PINDIR_INPUT, index, &input);
  if (FAILED(hr)) return hr;
  if (!input) return E_FAIL;  // a lookup that gave no pin never reads as success
  return graph->ConnectDirect(upstream, input.Get(), nullptr);
}

}  // namespace

// A null counter and one without the events interface give the same E_FAIL, so the caller cannot
// tell them apart.
HRESULT SetStreamCountState(IUnknown* counter, LONG state) {
  ComPtr<IStreamCountEvents> events;
  if (!counter || FAILED(QueryPrivate(counter, events))) return E_FAIL;
  return events->SetState(state);
}

// Callback and context are not checked here; a null callback is passed on to the counter.
HRESULT SetExceptionCallback(IUnknown* counter, MakerEventCallback callback, void* context) {
  ComPtr<IStreamCountEvents> events;
  if (!counter || FAILED(QueryPrivate(counter, events))) return E_FAIL;
  return events->SetExceptionCallback(callback, context);
}

HRESULT ConnectAACEncoder(IBaseFilter* encoder, IGraphBuilder* graph, IPin* upstream, IPin** encoderOut) {
  return ConnectEncoder(encoder, graph, upstream, encoderOut, true);
}

HRESULT ConnectH264Encoder(IBaseFilter* encoder, IGraphBuilder* graph, IPin* upstream, IPin** encoderOut) {
  return ConnectEncoder(encoder, graph, upstream, encoderOut, false);
}

// The array reference fixes the length at compile time: only an array of exactly 19 values is
// accepted.
HRESULT SetAACEncoderParams(IUnknown* encoder, const LONG (&values)[19]) {
  if (!encoder) return E_POINTER;
  ComPtr<IAACEncoderParams> params;
  if (FAILED(QueryPrivate(encoder, params))) return E_FAIL;
  AACEncoderBlock block{};
  // The results of Prepare and GetBlock are dropped; the caller learns only how SetBlock went.
  params->Prepare();
  params->GetBlock(&block);  // what the filter fills in is overwritten below
  // The length comes from the block's own array, which therefore must not grow beyond the 19
  // values passed in.
  std::memcpy(block.values, values, sizeof(block.values));
  return params->SetBlock(&block);
}

HRESULT SetH264EncoderParams(IUnknown* encoder, const LONG (&values)[15]) {
  if (!encoder) return E_POINTER;
  ComPtr<IH264EncoderProperties> properties;
  if (FAILED(QueryPrivate(encoder, properties))) return S_OK;  // the graphs go on regardless
  // This is value 12 in the table's counting. With values[11] at 0, values[12] = 16 and values[13]
  // = 9 are written as the aspect pair; with anything else both rows are skipped, while the
  // H264_ASPECT_UNSET row is written either way.
  const bool aspectGiven = values[11] == 0;
  properties->BeginSettings();
  for (const H264Row& row : kH264Rows) {
    if (row.onlyWithAspect && !aspectGiven) continue;
    VARIANT value{};
    value.vt = kVtInt;
    // For the bit rate row, values[6] = 4000 times 1000 writes 4000000. The product is a LONG, so
    // a rate must not exceed 2147483. A row with number 0 writes its constant, such as 2 for
    // H264_PROPERTY_10.
    value.lVal = row.value ? values[row.value - 1] * row.factorOrConstant : row.factorOrConstant;
    // The result is ignored, so one refused property does not keep the later rows from being
    // written.
    properties->SetValue(row.property, &value);
  }
  // Closes what BeginSettings opened; the loop has no early return, so the two calls stay paired.
  properties->EndSettings(0);
  return S_OK;
}

HRESULT ConnectMP4Multiplexer(IBaseFilter* mux, IGraphBuilder* graph, IPin* video, IPin* audio) {
  // Either stream may be missing, but not both.
  if (!graph || !mux || (!video && !audio)) return E_POINTER;
  HRESULT hr = S_OK;
  // Video goes to input 0 and audio to input 1, even when there is no video. If video fails, audio
  // is not tried.
  if (video && FAILED(hr = ConnectMuxInput(mux, graph, video, 0))) return hr;
  if (audio) hr = ConnectMuxInput(mux, graph, audio, 1);
  return hr;
}

HRESULT SetMP4MultiplexerParams(IUnknown* mux, LONG first, LONG second, LONG splitSize, const void* data) {
  if (!mux || !data) return E_POINTER;
  ComPtr<IMP4MultiplexerProperties> properties;
  if (FAILED(QueryPrivate(mux, properties))) return E_FAIL;
  // A split size of 0 is sent as -1; other values go through unchanged.
  const LONG split = splitSize == 0 ? -1 : splitSize;
  const LONG one = 1;
  // The writes stop at the first failure, whose code is returned; properties set before it stay
  // set.
  HRESULT hr = properties->SetProperty(kMP4FileName, data);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4SplitSize, &split);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4Property1, &one);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4Property2, &second);
  if (SUCCEEDED(hr)) hr = properties->SetProperty(kMP4Streams, &first);
  return hr;
}

HRESULT SetMP4MultiplexerCallback(IUnknown* mux, MP4FileCallback callback, void* context) {
  if (!mux || !callback || !context) return E_POINTER;
  ComPtr<IMP4MultiplexerProperties> properties;
  if (FAILED(QueryPrivate(mux, properties))) return E_FAIL;
  // The record lives in this stack frame, so the address handed over is valid only until
  // SetProperty returns.
  const MP4FileCallbackRecord record{callback, context};
  return properties->SetProperty(kMP4FileCallback, &record);
}

HRESULT SetMP4MultiplexerProperty10(IUnknown* mux, LONG value) {
  if (!mux) return E_POINTER;
  ComPtr<IMP4MultiplexerProperties> properties;
  if (FAILED(QueryPrivate(mux, properties))) return E_FAIL;
  return properties->SetProperty(kMP4Property10, &value);
}

}  // namespace maker_ops
