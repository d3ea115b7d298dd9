// Video post-processing: deinterlacing in the decoders, stereo 3D through the EVR presenter or
// the video processor, 2D-to-3D, GPU up-scaling and enhancement; the flags the next chain build
// reads and the insert steps it takes between decoder and renderer.
#include "graph/core/graph_log.h"
#include "graph/core/nvidia_check.h"
#include "graph/digital/dtv_feature_faces.h"

namespace {

// Bits of the 3D mode word that Set3dMode turns into build flags: any of these asks for the EVR
// presenter, and 0x2 for the video processor. A word such as 0x102 asks for both.
constexpr DWORD kPresenterModes = 0x1 | 0x4 | 0x8 | 0x100;
constexpr DWORD kProcessorMode = 0x2;

// Deinterlace mode ↔ the decoders' value.
constexpr LONG kModeToDecoder[][2] = {{0, 0}, {1, 2}, {2, 1}, {4, 3}};

// Modes 1 and 2 swap places and 4 becomes 3. A mode outside the table, 3 for instance, becomes 0.
LONG DecoderDeinterlace(LONG mode) {
  for (auto [from, to] : kModeToDecoder)
    if (from == mode) return to;
  return 0;
}
// Reads the same table backwards by naming the pair the other way round, so both directions stay
// in step when a row changes. Decoder value 3 gives mode 4; an unlisted value gives 0.
LONG DeinterlaceMode(LONG decoder) {
  for (auto [to, from] : kModeToDecoder)
    if (from == decoder) return to;
  return 0;
}

// The check is an optional hook; while none is set, stereo counts as unsupported.
bool Stereo() { return CDTVBuildGraph::s_stereoCheck && CDTVBuildGraph::s_stereoCheck(); }

}  // namespace

// ---- inserts ----

namespace {

// Member pointers that tell Insert how to create, fetch and name one kind of filter, so that a
// single routine serves several filters.
struct InsertRow {
  HRESULT (CCorvexaFilters::*create)();
  ComPtr<IBaseFilter> (CCorvexaFilters::*get)() const;
  LPCWSTR (*name)();
  bool failuresAreErrors;  // the enhancement insert reports; the others answer S_OK and go on
};

// Creates the filter, adds it to the graph, links upstream to its first input and hands back its
// first output. When a soft step fails, out is not written, so a caller must test the pin as well
// as the result.
HRESULT Insert(CCorvexaFilters& filters, IGraphBuilder* graph, const InsertRow& row,
               IPin* upstream, IPin** out, void (*configure)(CCorvexaFilters&, IBaseFilter*)) {
  if (!upstream || !out) return E_POINTER;
  // The answer for a step that fails before the link is made: an error for a reporting row,
  // otherwise S_OK without a pin.
  const HRESULT soft = row.failuresAreErrors ? E_FAIL : S_OK;
  if (!graph || FAILED((filters.*row.create)())) return soft;
  ComPtr<IBaseFilter> filter = (filters.*row.get)();
  if (!filter || FAILED(graph->AddFilter(filter.Get(), row.name()))) return soft;
  ComPtr<IPin> input;
  // ConnectDirect links the two pins without putting other filters between them; the null media
  // type leaves the format to the pins.
  if (FAILED(CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) ||
      FAILED(graph->ConnectDirect(upstream, input.Get(), nullptr)))
    return soft;
  // Runs after the link and before the output pin goes to the next step, so settings that must
  // precede the link cannot go here.
  if (configure) configure(filters, filter.Get());
  // Past the link the error of this call is returned as it is, even for rows whose earlier
  // failures are soft.
  return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

}  // namespace

HRESULT CDTVBuildGraph::InsertVideoEnhancement(IPin* upstream, IPin** out) {
  static const InsertRow row{&CCorvexaFilters::CreateVideoEnhancement, &CCorvexaFilters::GetVideoEnhancement,
                             &CCorvexaFilters::GetVideoEnhancementName, true};
  // The filter starts with type 1; SetVideoEnhancementValue can change it once the filter exists.
  return Insert(m_ZelkFilters, m_pGraphBuilder.Get(), row, upstream, out,
                [](CCorvexaFilters& f, IBaseFilter*) { f.SetVideoEnhancementType(1); });
}

HRESULT CDTVBuildGraph::InsertVideoScaling(IPin* upstream, IPin** out) {
  static const InsertRow row{&CCorvexaFilters::CreateVideoScalingSZ, &CCorvexaFilters::GetVideoScalingSZ,
                             &CCorvexaFilters::GetVideoScalingSZName, false};
  return Insert(m_ZelkFilters, m_pGraphBuilder.Get(), row, upstream, out, [](CCorvexaFilters& f, IBaseFilter*) {
    ScalingAlgorithm record{};
    // The current record is read first so that the fields not cleared below, the algorithm code
    // among them, go back as the filter reported them.
    f.GetScalingAlgorithm(&record);
    record.reserved = nullptr;
    record.parameter1 = record.parameter2 = record.lSharpnessEnhancement = record.value6 = 0;
    f.SetScalingAlgorithm(record);
  });
}

// Repeats the steps of Insert because the mode must be set between creation and linking, while
// Insert runs its configure step only after the link. The row supplies just the filter's name
// here.
HRESULT CDTVBuildGraph::Insert3DConverter(IPin* upstream, IPin** out) {
  static const InsertRow row{&CCorvexaFilters::CreateConverter3D, &CCorvexaFilters::GetConverter3D,
                             &CCorvexaFilters::GetConverter3DName, false};
  if (!upstream || !out) return E_POINTER;
  // The converter learns whether the picture is standard definition before it is linked.
  const LONG standard = m_nVideoHeight <= 720 ? 1 : 0;
  if (FAILED(m_ZelkFilters.CreateConverter3D())) return S_OK;
  // Heights up to 720 pass 1 and larger ones 0: 576 gives 1, 1080 gives 0. m_nVideoHeight must
  // therefore be known before the chain is built.
  m_ZelkFilters.SetConverterMode(standard);
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetConverter3D();
  if (!filter || !m_pGraphBuilder || FAILED(m_pGraphBuilder->AddFilter(filter.Get(), row.name()))) return S_OK;
  ComPtr<IPin> input;
  if (FAILED(CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) ||
      FAILED(m_pGraphBuilder->ConnectDirect(upstream, input.Get(), nullptr)))
    return S_OK;
  return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

// Needs no settings at insert time; the 3D layout and output method arrive later through
// Set3dInputFormat and Set3dOutputMode.
HRESULT CDTVBuildGraph::InsertVideoProcessor(IPin* upstream, IPin** out) {
  static const InsertRow row{&CCorvexaFilters::CreateVideoProcessor, &CCorvexaFilters::GetVideoProcessor,
                             &CCorvexaFilters::GetVideoProcessorName, false};
  return Insert(m_ZelkFilters, m_pGraphBuilder.Get(), row, upstream, out, nullptr);
}

// Builds the chain from the decoder's pin in a fixed order: enhancement, scaling, 2D-to-3D, video
// processor, zooming, image mixer. Each step takes the output pin of the last one that succeeded,
// and the pin returned is the one to connect onwards. With nothing inserted that is the decoder's
// own pin.
ComPtr<IPin> CDTVBuildGraph::InsertVideoProcessing(IPin* decoded) {
  ComPtr<IPin> current = decoded;
  auto step = [&](bool wanted, HRESULT (CDTVBuildGraph::*insert)(IPin*, IPin**)) {
    if (!wanted) return;
    // A fresh pointer for each step, so that an insert which answers S_OK without a pin is seen as
    // not inserted.
    ComPtr<IPin> next;
    // An insert that fails or gives no pin leaves the chain where it was.
    if ((this->*insert)(current.Get(), &next) >= S_OK && next) current = next;
  };
  // 2D-to-3D conversion excludes enhancement, scaling and zooming, whatever their flags say.
  step(m_bEnhancementInsert && !m_b2dTo3d, &CDTVBuildGraph::InsertVideoEnhancement);
  // The scaling filter is wanted for zooming too, so either flag brings it in.
  step((m_bVideoScaling || m_bZoomingEnable) && !m_b2dTo3d, &CDTVBuildGraph::InsertVideoScaling);
  step(m_b2dTo3d != 0, &CDTVBuildGraph::Insert3DConverter);
  step(m_bVideoProcessor != 0, &CDTVBuildGraph::InsertVideoProcessor);
  // The separate zooming filter is a fallback, used only when zooming is on and the scaling filter
  // does not exist.
  if (m_bZoomingEnable && !m_b2dTo3d && m_ZelkFilters.IsVideoScalingSZNull()) {
    m_ZelkFilters.CreateZooming();
    step(true, &CDTVBuildGraph::InsertZoomingFilter);
  }
  // The mixer comes last, so it receives the picture after all other processing. The conditions
  // run in order and current moves on only when every one holds; otherwise the chain ends at the
  // pin before the mixer.
  if (m_nOSDMode == 1 && SUCCEEDED(m_ZelkFilters.CreateImageMixer())) {
    ComPtr<IBaseFilter> mixer = m_ZelkFilters.GetImageMixer();
    ComPtr<IPin> input, output;
    if (mixer && SUCCEEDED(m_pGraphBuilder->AddFilter(mixer.Get(), CCorvexaFilters::GetImageMixerName())) &&
        SUCCEEDED(CBaseGraph::GetPin(mixer.Get(), PINDIR_INPUT, 0, &input)) &&
        SUCCEEDED(m_pGraphBuilder->ConnectDirect(current.Get(), input.Get(), nullptr)) &&
        SUCCEEDED(CBaseGraph::GetPin(mixer.Get(), PINDIR_OUTPUT, 0, &output)))
      current = output;
  }
  return current;
}

// ---- deinterlacing ----

using DF = CDTVBuildGraph::DeinterlaceFace;

// The answer 7 is 1 | 2 | 4, the non-zero modes of kModeToDecoder. It is 0 while neither decoder
// exists.
HRESULT DF::GetSupportedDeinterlaceModes(LONG* modes) {
  if (!modes) return E_POINTER;
  *modes = (!g_.m_ZelkFilters.IsVideoDecoderNull() || !g_.m_ZelkFilters.IsH264DecoderNull()) ? 7 : 0;
  return S_OK;
}

// Both decoders get the value when present, so it does not matter which one the current stream
// uses. The mode is kept only in the decoders; with none built the call changes nothing and still
// answers S_OK.
HRESULT DF::SetDeinterlaceMode(LONG mode) {
  const LONG value = DecoderDeinterlace(mode);
  if (!g_.m_ZelkFilters.IsVideoDecoderNull()) g_.m_ZelkFilters.SetDecoderDeinterlaceMode(value);
  if (!g_.m_ZelkFilters.IsH264DecoderNull()) g_.m_ZelkFilters.SetH264DecoderDeinterlace(value);
  return S_OK;
}

HRESULT DF::GetDeinterlaceMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = 0;
  // No table row holds -1, so when no decoder answers the mode comes out as 0.
  LONG value = -1;
  // Only the decoder that matches the current stream type is asked, as the other may exist without
  // being in use.
  if (g_.m_bH264Video && !g_.m_ZelkFilters.IsH264DecoderNull())
    g_.m_ZelkFilters.GetH264DecoderDeinterlace(&value);
  else if (!g_.m_bH264Video && !g_.m_ZelkFilters.IsVideoDecoderNull())
    g_.m_ZelkFilters.GetDecoderDeinterlaceMode(&value);
  *mode = DeinterlaceMode(value);
  return S_OK;
}

// ---- stereo 3D ----

using VF = CDTVBuildGraph::Video3dFace;

// Sets only the flag for the next chain build; a presenter that already exists is not touched.
HRESULT VF::Enable3dPresenter(BOOL enable) {
  LogMessage(1, "[CDTVBuildGraph][Enable3dPresenter][ENTRY]: bEnable = %d", enable);
  g_.m_b3dPresenter = enable ? 1 : 0;
  return S_OK;
}

// Answers from the existing presenter and not from the flag, so it can differ from the last
// Enable3dPresenter call until the chain is rebuilt.
HRESULT VF::Is3dPresenterEnabled(BOOL* enabled) {
  LogMessage(1, "[CDTVBuildGraph][Is3dPresenterEnabled][ENTRY]: ");
  if (!enabled) return E_POINTER;
  *enabled = g_.m_ZelkFilters.IsEvr3dPresenterNull() ? 0 : 1;
  return S_OK;
}

// m_b3dOutput, set by Set3dOutputMode, names the side that does the 3D output. The layout goes to
// the video processor when the flag is set and that filter exists, otherwise to the presenter;
// with neither the call fails.
HRESULT VF::Set3dInputFormat(DWORD layout) {
  LogMessage(1, "[CDTVBuildGraph][Set3dInputFormat][ENTRY]: dwLayout = %u", layout);
  if (g_.m_b3dOutput && !g_.m_ZelkFilters.IsVideoProcessorNull())
    return g_.m_ZelkFilters.SetVideoProcessor3dInputLayout(layout);
  if (!g_.m_ZelkFilters.IsEvr3dPresenterNull()) return g_.m_ZelkFilters.SetEvr3dInputLayout(layout);
  return E_FAIL;
}

// Follows the same route as Set3dInputFormat, so it reads the layout from the side that received
// it.
HRESULT VF::Get3dInputFormat(DWORD* layout) {
  if (!layout) return E_POINTER;
  if (g_.m_b3dOutput && !g_.m_ZelkFilters.IsVideoProcessorNull())
    return g_.m_ZelkFilters.GetVideoProcessor3dInputLayout(layout);
  if (!g_.m_ZelkFilters.IsEvr3dPresenterNull()) return g_.m_ZelkFilters.GetEvr3dInputLayout(layout);
  return E_FAIL;
}

// Picks the side that produces the 3D output and makes the other one neutral, so that the picture
// is not converted twice. A mode with a bit in 0xFF00, such as 0x100, goes to the video processor
// if it exists; any other mode, or 0x100 without a processor, goes to the presenter.
HRESULT VF::Set3dOutputMode(DWORD mode) {
  LogMessage(1, "[CDTVBuildGraph][Set3dOutputMode][ENTRY]: dwMode = 0x%x", mode);
  CCorvexaFilters& f = g_.m_ZelkFilters;
  const bool processor = !f.IsVideoProcessorNull(), presenter = !f.IsEvr3dPresenterNull();
  if ((mode & 0xFF00) && processor) {
    LogMessage(1, "[CDTVBuildGraph][Set3dOutputMode][DEBUG]: Using Video Processor");
    HRESULT hr = f.SetVideoProcessor3dOutputMethod(mode);
    // The presenter is neutralised only after the processor has accepted the mode, so a refusal
    // leaves the presenter's settings in place.
    if (SUCCEEDED(hr) && presenter) {
      DWORD layout = 0;
      // The layout must be read before the reset below overwrites it. Only values above 1 are
      // carried over, because 1 is what the idle side is given and would wipe out the processor's
      // own layout.
      if (SUCCEEDED(f.GetEvr3dInputLayout(&layout)) && layout > 1) f.SetVideoProcessor3dInputLayout(layout);
      f.SetEvr3dInputLayout(1);
      f.SetEvr3dOutputMethod(0);
    }
    // From here on the input layout and output mode calls address the processor.
    g_.m_b3dOutput = 1;
    return hr;
  }
  if (presenter) {
    LogMessage(1, "[CDTVBuildGraph][Set3dOutputMode][DEBUG]: Using EVR Presenter");
    HRESULT hr = f.SetEvr3dOutputMethod(mode);
    g_.m_b3dOutput = 0;
    if (processor) {
      DWORD layout = 0;
      // The same handover in the other direction: a layout above 1 moves to the presenter before
      // the processor is set to layout 1 and method 0.
      if (SUCCEEDED(f.GetVideoProcessor3dInputLayout(&layout)) && layout > 1) f.SetEvr3dInputLayout(layout);
      f.SetVideoProcessor3dInputLayout(1);
      f.SetVideoProcessor3dOutputMethod(0);
    }
    return hr;
  }
  return E_FAIL;
}

// Reads from the side that m_b3dOutput selects, by the same rule as Get3dInputFormat.
HRESULT VF::Get3dOutputMode(DWORD* mode) {
  if (!mode) return E_POINTER;
  if (g_.m_b3dOutput && !g_.m_ZelkFilters.IsVideoProcessorNull())
    return g_.m_ZelkFilters.GetVideoProcessor3dOutputMethod(mode);
  if (!g_.m_ZelkFilters.IsEvr3dPresenterNull()) return g_.m_ZelkFilters.GetEvr3dOutputMethod(mode);
  return E_FAIL;
}

// Reports modes without regard to which filters are built: 0x106, or 0x107 when the stereo check
// passes. GetAvalible3dMode narrows this to the filters that exist.
HRESULT VF::GetSupport3DMode(DWORD* modes) {
  if (!modes) return E_POINTER;
  *modes = 0x106 | (Stereo() ? 0x1 : 0);
  LogMessage(1, "[CDTVBuildGraph][GetSupport3DMode][ENTRY]: 0x%x", *modes);
  return S_OK;
}

// Stores the mode and derives both build flags from it, replacing what Enable3dPresenter set. Mode
// 0x2 asks only for the processor, 0x6 for both filters, and 0 clears both flags.
HRESULT VF::Set3dMode(DWORD mode) {
  LogMessage(1, "[CDTVBuildGraph][Set3dMode][ENTRY]: dwMode = 0x%x", mode);
  g_.m_dw3dMode = mode;
  g_.m_b3dPresenter = (mode & kPresenterModes) ? 1 : 0;
  g_.m_bVideoProcessor = (mode & kProcessorMode) ? 1 : 0;
  return S_OK;
}

HRESULT VF::Get3dMode(DWORD* mode) {
  if (!mode) return E_POINTER;
  *mode = g_.m_dw3dMode;
  LogMessage(1, "[CDTVBuildGraph][Get3dMode][ENTRY]: 0x%x", *mode);
  return S_OK;
}

// Adds up the bits of the filters now built: presenter and processor together without stereo give
// 0x104 | 0x2 = 0x106, and neither gives 0.
HRESULT VF::GetAvalible3dMode(DWORD* modes) {
  if (!modes) return E_POINTER;
  *modes = 0;
  if (!g_.m_ZelkFilters.IsEvr3dPresenterNull()) *modes |= 0x104 | (Stereo() ? 0x1 : 0);
  if (!g_.m_ZelkFilters.IsVideoProcessorNull()) *modes |= 0x2;
  LogMessage(1, "[CDTVBuildGraph][GetAvalible3dMode][ENTRY]: 0x%x", *modes);
  return S_OK;
}

// ---- 2D to 3D ----

using TD = CDTVBuildGraph::TwoDTo3DFace;

// Takes effect at the next chain build, where it also keeps enhancement, scaling and zooming out.
HRESULT TD::Enable2dTo3d(BOOL enable) {
  LogMessage(1, "[CDTVBuildGraph][Enable2dTo3d][ENTRY]: bEnable = %d", enable);
  g_.m_b2dTo3d = enable ? 1 : 0;
  return S_OK;
}
// Tells whether the converter exists now, not whether the flag is set.
HRESULT TD::Is2dTo3dEnabled(BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = g_.m_ZelkFilters.IsConverter3DNull() ? 0 : 1;
  return S_OK;
}
// The depth calls need the converter, so they fail until a chain with 2D-to-3D has been built. The
// value is narrowed to float for the filter, so reading it back may show a small rounding
// difference.
HRESULT TD::SetDepthPosition(double position) {
  LogMessage(1, "[CDTVBuildGraph][SetDepthPosition][ENTRY]: %f", position);
  if (g_.m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return g_.m_ZelkFilters.SetConverterDepthPosition(static_cast<float>(position));
}
HRESULT TD::GetDepthPosition(double* position) {
  if (g_.m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return g_.m_ZelkFilters.GetConverterDepthPosition(position);
}
HRESULT TD::SetDepthField(double field) {
  LogMessage(1, "[CDTVBuildGraph][SetDepthField][ENTRY]: %f", field);
  if (g_.m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return g_.m_ZelkFilters.SetConverterDepthField(static_cast<float>(field));
}
HRESULT TD::GetDepthField(double* field) {
  if (g_.m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return g_.m_ZelkFilters.GetConverterDepthField(field);
}

// ---- up-scaling ----

using UF = CDTVBuildGraph::UpScalingFace;

// Only a flag for the next chain build. Clearing it does not keep the scaling filter out while
// zooming is enabled.
HRESULT UF::SetVideoScalingEnable(BOOL enable) {
  LogMessage(1, "[CDTVBuildGraph][SetVideoScalingEnable][ENTRY]: bEnable = %d", enable);
  g_.m_bVideoScaling = enable ? 1 : 0;
  return S_OK;
}
HRESULT UF::GetVideoScalingEnable(BOOL* enabled) {
  LogMessage(1, "[CATVBaseGraph][SetVideoScalingEnable][ENTRY]: ");
  if (!enabled) return E_POINTER;
  *enabled = g_.m_bVideoScaling;
  return S_OK;
}
// The bits match the numbers SetScalingAlg takes: 1 and 2 whenever the scaling filter exists, and
// 4 when its capability level is not 0. Without the filter the answer is 0 with S_OK.
HRESULT UF::GetSupportedScalingAlg(DWORD* algorithms) {
  if (!algorithms) return E_POINTER;
  *algorithms = 0;
  if (g_.m_ZelkFilters.IsVideoScalingSZNull()) return S_OK;
  // Stays 0 if the query fails without writing, so algorithm 4 is then not offered.
  LONG level = 0;
  g_.m_ZelkFilters.GetScalingCapability(&level);
  *algorithms = 3 | (level != 0 ? 4 : 0);
  return S_OK;
}
// Passes on the same capability figure that decides about algorithm 4, together with the filter's
// own result.
HRESULT UF::GetGpuCudaLevel(LONG* level) {
  if (!level) return E_POINTER;
  *level = 0;
  LONG value = 0;
  HRESULT hr = g_.m_ZelkFilters.GetScalingCapability(&value);
  *level = static_cast<DWORD>(value);
  return hr;
}
// Reads the filter's present records, changes the output side and writes them back. Input size and
// first aspect pair are returned as they were read, since the caller gives only output values.
HRESULT UF::SetScalingAlg(DWORD alg, LONG width, LONG height, LONG aspectX, LONG aspectY, LONG sharpness) {
  LogMessage(1, "[CDTVBuildGraph][SetScalingAlg][ENTRY]: alg = %u, %d x %d, %d:%d, sharpness %d", alg, width, height,
             aspectX, aspectY, sharpness);
  CCorvexaFilters& f = g_.m_ZelkFilters;
  if (f.IsVideoScalingSZNull()) return E_FAIL;
  ScalingGeometry a{};
  ScalingAlgorithm b{};
  f.GetScalingSize(&a);
  f.GetScalingAlgorithm(&b);
  f.SetScalingSize(a.inputWidth, a.inputHeight, width, height, a.firstAspectX, a.firstAspectY, aspectX, aspectY);
  b.reserved = nullptr;
  b.parameter1 = b.parameter2 = b.value6 = 0;
  b.lSharpnessEnhancement = sharpness;
  if (alg == 2) {
    b.code = 0x10000002;
  } else if (alg == 4) {
    b.code = 0x11000001;
    // Algorithm 4 uses a fixed sharpness of 30, whatever the caller passed.
    b.lSharpnessEnhancement = 30;
  } else {
    // Algorithm 1 and every unlisted number, 3 for instance, end up here.
    b.code = 0x10000001;
  }
  return f.SetScalingAlgorithm(b);
}
// Inverse of SetScalingAlg: the filter's code is turned back into 1, 2 or 4, and an unknown code
// into 0. After algorithm 4 the sharpness reads 30 if the filter kept it.
HRESULT UF::GetScalingAlg(DWORD* alg, LONG* width, LONG* height, LONG* aspectX, LONG* aspectY, LONG* sharpness) {
  if (!alg || !width || !height || !aspectX || !aspectY || !sharpness) return E_POINTER;
  CCorvexaFilters& f = g_.m_ZelkFilters;
  if (f.IsVideoScalingSZNull()) return E_FAIL;
  ScalingGeometry a{};
  ScalingAlgorithm b{};
  f.GetScalingSize(&a);
  *width = a.outputWidth, *height = a.outputHeight, *aspectX = a.lAspectX, *aspectY = a.lAspectY;
  HRESULT hr = f.GetScalingAlgorithm(&b);
  *alg = b.code == 0x10000001 ? 1 : b.code == 0x10000002 ? 2 : b.code == 0x11000001 ? 4 : 0;
  *sharpness = b.lSharpnessEnhancement;
  return hr;
}

// ---- enhancement ----

using EF = CDTVBuildGraph::EnhancementFace;

HRESULT EF::IsVideoEnhancementAvailable(LONG* available) {
  if (!available) return E_POINTER;
  *available = g_.m_ZelkFilters.IsVideoEnhancementNull() ? 0 : 1;
  return S_OK;
}
// Types 1, 2 and 3 become the filter's 1, 2 and 4; any other type counts as 1. The level matters
// only for type 3.
HRESULT EF::SetVideoEnhancementValue(LONG type, LONG* level) {
  CCorvexaFilters& f = g_.m_ZelkFilters;
  if (f.IsVideoEnhancementNull()) return E_FAIL;
  const LONG filterType = type == 2 ? 2 : type == 3 ? 4 : 1;
  HRESULT hr = f.SetVideoEnhancementType(filterType);
  // A level that is null or outside 0 to 200 is passed over: the type stays set and its result is
  // returned.
  if (filterType == 4 && SUCCEEDED(hr) && level && *level >= 0 && *level <= 200) return f.SetVideoEnhancementLevel(*level);
  return hr;
}
// The level is 0 except for type 3, the only one for which the filter is asked. A filter type
// other than 1, 2 or 4 leaves the caller's type unchanged.
HRESULT EF::GetVideoEnhancementValue(LONG* type, LONG* level) {
  CCorvexaFilters& f = g_.m_ZelkFilters;
  if (f.IsVideoEnhancementNull()) return E_FAIL;
  if (!type) return E_POINTER;
  if (level) *level = 0;
  LONG filterType = 1;
  HRESULT hr = f.GetVideoEnhancementType(&filterType);
  if (filterType == 1) *type = 1;
  if (filterType == 2) *type = 2;
  if (filterType == 4) {
    *type = 3;
    // From here the result is that of the level query, in place of the type query's.
    if (level) hr = f.GetVideoEnhancementLevel(level);
  }
  return hr;
}
// Modes 1 to 5 become single bits from 8 up to 128, doubling each time: mode 3 gives 32. Any other
// mode is treated as 1 and gives 8.
HRESULT EF::SetVideoEnhancementMode(LONG mode) {
  if (g_.m_ZelkFilters.IsVideoEnhancementNull()) return E_FAIL;
  const LONG filterMode = mode == 2 ? 16 : mode == 3 ? 32 : mode == 4 ? 64 : mode == 5 ? 128 : 8;
  return g_.m_ZelkFilters.SetVideoEnhancementMode(filterMode);
}
// Inverse of SetVideoEnhancementMode, with 0 for a filter value that is not one of the five bits.
HRESULT EF::GetVideoEnhancementMode(LONG* mode) {
  if (g_.m_ZelkFilters.IsVideoEnhancementNull()) return E_FAIL;
  if (!mode) return E_POINTER;
  *mode = 0;
  // Preset to 8, so a failed query that writes nothing reads as mode 1.
  LONG filterMode = 8;
  HRESULT hr = g_.m_ZelkFilters.GetVideoEnhancementMode(&filterMode);
  *mode = filterMode == 8 ? 1 : filterMode == 16 ? 2 : filterMode == 32 ? 3 : filterMode == 64 ? 4 : filterMode == 128 ? 5 : 0;
  return hr;
}
// InsertVideoProcessing reads this flag at the next build and ignores it while 2D-to-3D is on.
HRESULT EF::SetEnhancementFilterInsert(BOOL insert) {
  g_.m_bEnhancementInsert = insert ? 1 : 0;
  return S_OK;
}
// Returns the wish, not the outcome; IsVideoEnhancementAvailable tells whether the filter exists.
HRESULT EF::GetEnhancementFilterInsert(BOOL* insert) {
  if (!insert) return E_FAIL;
  *insert = g_.m_bEnhancementInsert;
  return S_OK;
}
