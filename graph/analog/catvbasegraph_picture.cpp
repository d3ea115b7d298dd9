// The optional picture filters of every mode's preview branch (GPU up-scaling, 2D-to-3D
// conversion, 3D output and zoom, each put in front of the renderer only when its switch asks),
// their controls, the plug-in pass-through and the stream pause.
#include <cstdint>
#include <initializer_list>

#include "graph/analog/catvbasegraph.h"
#include "graph/core/graph_log.h"
#include "graph/core/nvidia_check.h"

namespace {

// One insert: a filter that cannot be made, added or connected leaves the chain as it was.
HRESULT InsertPictureFilter(CATVBaseGraph& graph, int row, IPin* upstream, IPin** out) {
  if (!upstream || !out) return E_POINTER;
  IGraphBuilder* builder = graph.GraphBuilder();
  CCorvexaFilters& filters = graph.m_ZelkFilters;
  // Whatever the row still holds from an earlier build is let go before a new filter is made for
  // this chain.
  filters.ReleaseRow(row);
  // S_OK with an empty out pin means "no insert". ConnectPictureInserts then keeps the pin it had
  // and goes on with the next row, so a missing optional filter does not stop the preview.
  if (!builder || FAILED(filters.CreateRow(row))) return S_OK;
  ComPtr<IBaseFilter> filter = filters.GetRow(row);
  // Row numbers count from 1 and the name table from 0, so row 1 reads entry 0.
  if (!filter || FAILED(builder->AddFilter(filter.Get(), kMakerFilterRows[row - 1].name))) return S_OK;
  if (row == CCorvexaFilters::kConverter3DRow) filters.SetConverterMode(0);
  ComPtr<IPin> input;
  // ConnectDirect puts no helper filter in between, and even a success code other than S_OK counts
  // as not connected.
  if (FAILED(CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      builder->ConnectDirect(upstream, input.Get(), nullptr) != S_OK)
    return S_OK;
  // The upstream pin is now taken by this filter and can no longer feed the renderer, so a failure
  // to get the output pin is returned as an error instead of being passed over like the steps
  // above.
  return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

}  // namespace

// The pin is both input and result: it comes in as the end of the chain so far and leaves as the
// output of the last filter that went in, or unchanged when none did. The caller connects the
// renderer to it.
HRESULT CATVBaseGraph::ConnectPictureInserts(ComPtr<IPin>& pin) {
  // The table order is the order in the stream. The 2D-to-3D converter shuts out both scaling and
  // zooming, so with all four switches on the chain is converter, then Video Processor.
  const struct {
    int row;
    bool wanted;
  } inserts[] = {
      {CCorvexaFilters::kVideoScalingSZRow, m_bVideoScaling && !m_b2dTo3d},
      {CCorvexaFilters::kConverter3DRow, m_b2dTo3d != 0},
      {CCorvexaFilters::kVideoProcessorRow, m_n3dMode != 0},
      {CCorvexaFilters::kZoomingRow, m_bZoomingEnabled && !m_b2dTo3d},
  };
  for (const auto& insert : inserts) {
    if (!insert.wanted) continue;
    ComPtr<IPin> out;
    HRESULT hr = InsertPictureFilter(*this, insert.row, pin.Get(), &out);
    if (FAILED(hr)) return hr;
    if (out) pin = out;
  }
  return S_OK;
}

// ---- I3dVideoCtrl2: the 3D output on the EVR's presenter or on the Video Processor ----

namespace {

// A mode with one or more of these bits needs the EVR's 3D presenter. Bit 0x2 is left out because
// it asks for the Video Processor instead, see Set3dMode.
constexpr DWORD kPresenterModeBits = 0x1 | 0x4 | 0x8 | 0x100;

DWORD NvidiaBit() { return CheckNvidiaVGA() ? 0x1 : 0; }

}  // namespace

// Only the wish is stored. Set3dMode writes the same flag from its mode bits, so the later of the
// two calls decides.
HRESULT CATVBaseGraph::Enable3dPresenter(BOOL enable) {
  LogMessage(1, "[CATVBaseGraph][Enable3dPresenter][ENTRY]: bEnable = %d", enable);
  m_b3dPresenter = enable;
  return S_OK;
}

// The answer comes from whether the presenter exists now, not from the flag of Enable3dPresenter,
// so the two can differ.
HRESULT CATVBaseGraph::Is3dPresenterEnabled(BOOL* enabled) {
  LogMessage(1, "[CATVBaseGraph][Is3dPresenterEnabled][ENTRY]");
  if (!enabled) return E_POINTER;
  *enabled = m_ZelkFilters.IsEvr3dPresenterNull() ? 0 : 1;
  return S_OK;
}

// The layout goes to the side that produces the 3D output: the Video Processor while
// m_n3dFormat[1] is 1 and the filter exists, otherwise the presenter. Set3dOutputMode sets that
// marker, and Get3dInputFormat and Get3dOutputMode choose by the same test.
HRESULT CATVBaseGraph::Set3dInputFormat(DWORD inputFormat) {
  LogMessage(1, "[CATVBaseGraph][Set3dInputFormat][ENTRY]: dwInputFormat = 0x%08X", inputFormat);
  if (m_n3dFormat[1] == 1 && !m_ZelkFilters.IsVideoProcessorNull())
    return m_ZelkFilters.SetVideoProcessor3dInputLayout(inputFormat);
  if (!m_ZelkFilters.IsEvr3dPresenterNull()) return m_ZelkFilters.SetEvr3dInputLayout(inputFormat);
  return E_FAIL;
}

HRESULT CATVBaseGraph::Get3dInputFormat(DWORD* inputFormat) {
  LogMessage(1, "[CATVBaseGraph][Get3dInputFormat][ENTRY]");
  if (!inputFormat) return E_POINTER;
  if (m_n3dFormat[1] == 1 && !m_ZelkFilters.IsVideoProcessorNull())
    return m_ZelkFilters.GetVideoProcessor3dInputLayout(inputFormat);
  if (!m_ZelkFilters.IsEvr3dPresenterNull()) return m_ZelkFilters.GetEvr3dInputLayout(inputFormat);
  return E_FAIL;
}

// Chooses which of the two filters makes the 3D picture and moves the input layout over to it, so
// that the picture is not converted twice. With neither filter there is nothing to set and the
// call fails.
HRESULT CATVBaseGraph::Set3dOutputMode(DWORD outputMode) {
  LogMessage(1, "[CATVBaseGraph][Set3dOutputMode][ENTRY]: dwOutputMode = 0x%08X", outputMode);
  HRESULT hr = E_FAIL;
  const bool processor = !m_ZelkFilters.IsVideoProcessorNull(), presenter = !m_ZelkFilters.IsEvr3dPresenterNull();
  // A bit in 0xFF00 asks for the Video Processor: 0x0100 goes there when the filter exists.
  // Without the filter the same value falls through to the presenter.
  if ((outputMode & 0xFF00) && processor) {
    LogMessage(1, "[CATVBaseGraph][Set3dOutputMode][DEBUG]: Using Video Processor");
    hr = m_ZelkFilters.SetVideoProcessor3dOutputMethod(outputMode);
    if (SUCCEEDED(hr) && presenter) {
      DWORD layout = 0;
      // The layout is read from the presenter before the presenter is reset below; in the other
      // order it would be lost. Layouts 0 and 1 are not carried over, so the processor then keeps
      // its own.
      if (SUCCEEDED(m_ZelkFilters.GetEvr3dInputLayout(&layout)) && layout > 1)
        m_ZelkFilters.SetVideoProcessor3dInputLayout(layout);
      // The side that gives up the 3D output is put on layout 1 and output method 0, here and in
      // the mirrored steps of the other branch.
      m_ZelkFilters.SetEvr3dInputLayout(1);
      m_ZelkFilters.SetEvr3dOutputMethod(0);
    }
    m_n3dFormat[1] = 1;
  } else if (presenter) {
    LogMessage(1, "[CATVBaseGraph][Set3dOutputMode][DEBUG]: Using EVR Presenter");
    hr = m_ZelkFilters.SetEvr3dOutputMethod(outputMode);
    m_n3dFormat[1] = 0;
    if (processor) {
      DWORD layout = 0;
      if (SUCCEEDED(m_ZelkFilters.GetVideoProcessor3dInputLayout(&layout)) && layout > 1)
        m_ZelkFilters.SetEvr3dInputLayout(layout);
      m_ZelkFilters.SetVideoProcessor3dInputLayout(1);
      m_ZelkFilters.SetVideoProcessor3dOutputMethod(0);
    }
  }
  return hr;
}

HRESULT CATVBaseGraph::Get3dOutputMode(DWORD* outputMode) {
  LogMessage(1, "[CATVBaseGraph][Get3dOutputMode][ENTRY]");
  if (!outputMode) return E_POINTER;
  if (m_n3dFormat[1] == 1 && !m_ZelkFilters.IsVideoProcessorNull())
    return m_ZelkFilters.GetVideoProcessor3dOutputMethod(outputMode);
  if (!m_ZelkFilters.IsEvr3dPresenterNull()) return m_ZelkFilters.GetEvr3dOutputMethod(outputMode);
  return E_FAIL;
}

// A fixed answer that does not depend on the filters in the graph: 0x106, or 0x107 when
// CheckNvidiaVGA finds the card. GetAvalible3dMode looks at the filters that exist.
HRESULT CATVBaseGraph::GetSupport3DMode(DWORD* modes) {
  LogMessage(1, "[CATVBaseGraph][GetSupport3DMode][ENTRY]");
  if (!modes) return E_POINTER;
  *modes = 0x106 | NvidiaBit();
  return S_OK;
}

// The whole mode is kept for Get3dMode and split into two switches. For 0x106, bits 0x100 and 0x4
// switch the presenter on and bit 0x2 sets m_n3dMode, which makes ConnectPictureInserts put in the
// Video Processor. The filters themselves are not touched, so the chain changes when it is next
// built.
HRESULT CATVBaseGraph::Set3dMode(DWORD mode) {
  LogMessage(1, "[CATVBaseGraph][Set3dMode][ENTRY]: dw3dMode = 0x%08X", mode);
  m_n3dFormat[0] = static_cast<LONG>(mode);
  m_b3dPresenter = (mode & kPresenterModeBits) ? 1 : 0;
  m_n3dMode = (mode & 0x2) ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::Get3dMode(DWORD* mode) {
  LogMessage(1, "[CATVBaseGraph][Get3dMode][ENTRY]");
  if (!mode) return E_POINTER;
  *mode = static_cast<DWORD>(m_n3dFormat[0]);
  return S_OK;
}

// The presenter gives 0x104 plus the NVIDIA bit and the Video Processor gives 0x2. With both
// filters and no such card the result is 0x106, with neither it is 0.
HRESULT CATVBaseGraph::GetAvalible3dMode(DWORD* modes) {
  LogMessage(1, "[CATVBaseGraph][GetAvalible3dMode][ENTRY]");
  if (!modes) return E_POINTER;
  *modes = 0;
  if (!m_ZelkFilters.IsEvr3dPresenterNull()) *modes |= 0x104 | NvidiaBit();
  if (!m_ZelkFilters.IsVideoProcessorNull()) *modes |= 0x2;
  return S_OK;
}

// ---- IVideoUpScaling ----

namespace {

// Inverse of AlgorithmOfCode for 1, 2 and 4. Other values fall back to the code of algorithm 1, so
// setting 3 reads back as 1.
LONG ScalingCodeOf(DWORD algorithm) {
  switch (algorithm) {
    case 2: return 0x10000002;
    case 4: return 0x11000001;
    default: return 0x10000001;
  }
}

// An unknown code gives 0, which is none of the algorithm numbers.
DWORD AlgorithmOfCode(LONG code) {
  switch (static_cast<DWORD>(code)) {
    case 0x10000001: return 1;
    case 0x10000002: return 2;
    case 0x11000001: return 4;
    default: return 0;
  }
}

}  // namespace

// The switch is read when ConnectPictureInserts builds the chain, and it has no effect there while
// the 2D-to-3D conversion is on.
HRESULT CATVBaseGraph::SetVideoScalingEnable(BOOL enable) {
  LogMessage(1, "[CATVBaseGraph][SetVideoScalingEnable][ENTRY]: bEnable = %d", enable);
  m_bVideoScaling = enable;
  return S_OK;
}

HRESULT CATVBaseGraph::GetVideoScalingEnable(BOOL* enabled) {
  LogMessage(1, "[CATVBaseGraph][GetVideoScalingEnable][ENTRY]");
  if (!enabled) return E_POINTER;
  *enabled = m_bVideoScaling;
  return S_OK;
}

// The result is a mask of algorithm numbers: 3 stands for 1 and 2, and a capability level other
// than 0 adds 4, giving 7. Without the scaling filter the mask is 0 and the call still succeeds.
HRESULT CATVBaseGraph::GetSupportedScalingAlg(DWORD* algorithms) {
  LogMessage(1, "[CATVBaseGraph][GetSupportedScalingAlg][ENTRY]");
  if (!algorithms) return E_POINTER;
  *algorithms = 0;
  if (m_ZelkFilters.IsVideoScalingSZNull()) return S_OK;
  LONG level = 0;
  m_ZelkFilters.GetScalingCapability(&level);
  *algorithms = 3 | (level != 0 ? 4 : 0);
  return S_OK;
}

HRESULT CATVBaseGraph::GetGpuCudaLevel(LONG* level) {
  LogMessage(1, "[CATVBaseGraph][GetGpuCudaLevel][ENTRY]");
  if (!level) return E_POINTER;
  *level = 0;
  return m_ZelkFilters.GetScalingCapability(level);
}

// The filter takes its settings as whole sets, so the current ones are read first. The input size,
// the first aspect pair, value7 and value8 are written back as read, while the output size, second
// aspect pair, code and sharpness come from the caller.
HRESULT CATVBaseGraph::SetScalingAlg(DWORD algorithm, LONG width, LONG height, LONG aspectX, LONG aspectY,
                                     LONG sharpness) {
  LogMessage(1, "[CATVBaseGraph][SetScalingAlg][ENTRY]: dwAlg = %u", algorithm);
  if (m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;
  ScalingGeometry g{};
  ScalingAlgorithm read{};
  m_ZelkFilters.GetScalingSize(&g);
  m_ZelkFilters.GetScalingAlgorithm(&read);
  m_ZelkFilters.SetScalingSize(g.inputWidth, g.inputHeight, width, height, g.firstAspectX, g.firstAspectY, aspectX,
                               aspectY);
  return m_ZelkFilters.SetScalingAlgorithm(
      {ScalingCodeOf(algorithm), nullptr, 0, 0, sharpness, 0, read.value7, read.value8});
}

HRESULT CATVBaseGraph::GetScalingAlg(DWORD* algorithm, LONG* width, LONG* height, LONG* aspectX, LONG* aspectY,
                                     LONG* sharpness) {
  LogMessage(1, "[CATVBaseGraph][GetScalingAlg][ENTRY]");
  // All six pointers are required, and they are checked before the filter is asked or a result is
  // written.
  if (!algorithm || !width || !height || !aspectX || !aspectY || !sharpness) return E_POINTER;
  if (m_ZelkFilters.IsVideoScalingSZNull()) return E_FAIL;
  ScalingGeometry g{};
  m_ZelkFilters.GetScalingSize(&g);
  *width = g.outputWidth, *height = g.outputHeight, *aspectX = g.lAspectX, *aspectY = g.lAspectY;
  ScalingAlgorithm a{};
  HRESULT hr = m_ZelkFilters.GetScalingAlgorithm(&a);
  *algorithm = AlgorithmOfCode(a.code);
  *sharpness = a.lSharpnessEnhancement;
  return hr;
}

// ---- the Plug In filter: IZelkPlugInCtrl2, IATVPlugInCtrl, IPlugInCallback ----

namespace {

// Orders 2 to 17 of IZelkPlugInCtrl2: the Plug In filter's method and the arguments that must
// not be null (bit n: argument n + 1).
struct PlugInRow {
  // The number in the PlugInOp name; order 14 is reached through NotifyPlugIn.
  int order;
  int method;
  // For order 5 the mask 0x20 is bit 5, so argument 6 must not be null; for order 7 the mask 0x3
  // covers arguments 1 and 2.
  unsigned nonNull;
};
constexpr PlugInRow kPlugInRows[] = {
    {2, 8, 0x4},  {3, 7, 0},   {4, 4, 0},    {5, 3, 0x20},  {6, 13, 0x1},  {7, 6, 0x3},
    {8, 5, 0},    {9, 9, 0},   {10, 10, 0},  {11, 11, 0},   {12, 12, 0x4}, {13, 16, 0},
    {14, 17, 0x2}, {15, 18, 0}, {16, 19, 0x4}, {17, 20, 0x4},
};

}  // namespace

namespace {

// Finds the row of the order, checks the arguments and hands them to the filter under its own
// method number. The checks come first, so a null argument gives E_POINTER even when the filter is
// missing.
HRESULT CallPlugIn(CCorvexaFilters& filters, int order, std::initializer_list<LONG_PTR> given) {
  for (const PlugInRow& row : kPlugInRows) {
    if (row.order != order) continue;
    // Arguments that are not given stay 0. Six places are enough for the longest call, order 5; a
    // longer one would write past the array.
    LONG_PTR arguments[6] = {};
    size_t i = 0;
    for (LONG_PTR value : given) {
      if ((row.nonNull >> i) & 1 && value == 0) return E_POINTER;
      arguments[i++] = value;
    }
    if (filters.IsPlugInNull()) return E_FAIL;
    return filters.PlugInOperation(row.method, arguments);
  }
  return E_NOTIMPL;
}

}  // namespace

HRESULT CATVBaseGraph::IsSupportZelkPlugIn(BOOL* supported) {
  LogMessage(1, "[CATVBaseGraph][IsSupportZelkPlugIn][ENTRY]");
  if (!supported) return E_POINTER;
  *supported = m_ZelkFilters.IsPlugInNull() ? 0 : 1;
  LogMessage(1, "[CATVBaseGraph][IsSupportZelkPlugIn][DEBUG]: %d", *supported);
  return S_OK;
}

// Each use defines one PlugInOp method that packs its parameters in order for CallPlugIn. The
// order must have a row in kPlugInRows, otherwise the method returns E_NOTIMPL.
#define ATV_PLUG_IN(order, params, ...) \
  HRESULT CATVBaseGraph::PlugInOp##order params { return CallPlugIn(m_ZelkFilters, order, {__VA_ARGS__}); }
ATV_PLUG_IN(2, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(3, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(4, (LONG_PTR a1, LONG_PTR a2), a1, a2)
ATV_PLUG_IN(5, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3, LONG_PTR a4, LONG_PTR a5, LONG_PTR a6), a1, a2, a3, a4, a5, a6)
ATV_PLUG_IN(6, (LONG_PTR a1), a1)
ATV_PLUG_IN(7, (LONG_PTR a1, LONG_PTR a2), a1, a2)
ATV_PLUG_IN(8, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(9, (LONG_PTR a1, LONG_PTR a2), a1, a2)
ATV_PLUG_IN(10, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(11, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(12, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(13, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3, LONG_PTR a4), a1, a2, a3, a4)
ATV_PLUG_IN(15, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(16, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
ATV_PLUG_IN(17, (LONG_PTR a1, LONG_PTR a2, LONG_PTR a3), a1, a2, a3)
#undef ATV_PLUG_IN

HRESULT CATVBaseGraph::NotifyPlugIn(LONG_PTR events, LONG_PTR data) {
  return CallPlugIn(m_ZelkFilters, 14, {events, data});
}

namespace {

// The callback and its user pointer are stored before the graph registers itself with the filter,
// so a notification that comes during the registration finds them. The cast picks the
// IPlugInCallback part of the object, whose address may differ from that of the graph.
HRESULT RegisterPlugInCallback(CATVBaseGraph& graph, int place, PlugInHostCallback callback, void* user) {
  graph.m_pfnPlugInCallback[place] = callback;
  graph.m_pPlugInUserData[place] = user;
  HRESULT hr = graph.m_ZelkFilters.PlugInOperation14(static_cast<IPlugInCallback*>(&graph));
  // The state poll starts also when the filter is missing.
  graph.StartPlugInTimer();
  return hr;
}

}  // namespace

HRESULT CATVBaseGraph::SetPlugInParamA(PlugInHostCallback callback, void* user) {
  return RegisterPlugInCallback(*this, 0, callback, user);
}

HRESULT CATVBaseGraph::SetPlugInParamB(PlugInHostCallback callback, void* user) {
  return RegisterPlugInCallback(*this, 1, callback, user);
}

// Slot 0 is filled by SetPlugInParamA, slot 1 by SetPlugInParamB. An event value of 0 is not
// passed on and gives E_FAIL, just like an empty slot.
HRESULT CATVBaseGraph::FirePlugInCallback(LONG a, LONG b) {
  if (!m_pfnPlugInCallback[0] || a == 0) return E_FAIL;
  return m_pfnPlugInCallback[0](a, b, m_pPlugInUserData[0]);
}

HRESULT CATVBaseGraph::FirePlugInCallback2(LONG a, LONG b) {
  if (!m_pfnPlugInCallback[1] || a == 0) return E_FAIL;
  return m_pfnPlugInCallback[1](a, b, m_pPlugInUserData[1]);
}

// While the poll timer runs, the answer is the state it last stored; otherwise the device is asked
// directly. A missing device control fails the call in both cases.
HRESULT CATVBaseGraph::GetPlugInState(LONG* state) {
  if (!m_spDeviceCtrl) return E_POINTER;
  if (!state) return E_POINTER;
  {
    // The lock covers the timer id and the state together and ends with this block, so the device
    // call below runs without it.
    std::lock_guard<std::mutex> hold(m_sharedLock);
    if (m_uPlugInTimer) {
      *state = m_nPlugInState;
      return S_OK;
    }
  }
  return m_spDeviceCtrl->GetDecoderHLocked(state);
}

// ---- IATVStreamCtrl ----

// The device mute and the held picture; either one failing fails the call.
HRESULT CATVBaseGraph::SetStreamPause(BOOL pause) {
  m_bStreamPaused = pause;
  const HRESULT mute = m_spDeviceCtrl ? m_spDeviceCtrl->SetMute(pause) : E_POINTER;
  // The filter's flag means "let the video through", the opposite of pause.
  const HRESULT held = m_ZelkFilters.SetPauseVideoPassThrough(pause ? 0 : 1);
  // The top bit of an HRESULT marks failure, so the OR fails when either part does. Two different
  // failures blend: E_POINTER (0x80004003) with E_FAIL (0x80004005) gives 0x80004007, so callers
  // should test for failure and not compare codes.
  return static_cast<HRESULT>(static_cast<uint32_t>(mute) | static_cast<uint32_t>(held));
}

HRESULT CATVBaseGraph::GetStreamPauseState(BOOL* paused) {
  if (!paused) return E_POINTER;
  *paused = m_bStreamPaused;
  return S_OK;
}
