/*
 * Builds, runs and tears down the DirectShow graph of an analog TV card. BaseInitializeEx takes
 * the device filters, InitialDeviceBaseGraph adds them to a graph and links them, and the Connect
 * methods extend it pin by pin, one call's output pin being the next call's input, down to a
 * renderer. BaseCloseVideo stops the graph and drops the processing filters; BaseUnInitialize lets
 * go of the devices and the graph. Exception events are handled on threads of their own, so the
 * close waits for them, and timer and recording state is read and cleared under locks.
 */
#include "graph/analog/catvbasegraph.h"
#include "graph/analog/bounded_text.h"

#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "graph/core/graph_log.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/csmarttee.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/mixer_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/win32/clock.h"
#include "platform/user/message.h"
#include "platform/win32/utf.h"

namespace {

// Fills a fixed 8-bit field, cutting at the last whole character that leaves room for the
// terminator.
void CopyDeviceString(char (&field)[128], const char* text) {
  // The whole field is zeroed first, so a null text leaves an empty string and no bytes of a
  // longer earlier name remain behind the terminator.
  std::memset(field, 0, sizeof field);
  if (text) CopyBoundedUtf8(text, field, sizeof field);
}

// A null input gives a null filter with S_OK, so a device the card does not have is no error. Each
// call overwrites *hr, which is why the caller cannot read a combined result from it.
ComPtr<IBaseFilter> AsFilter(IUnknown* unknown, HRESULT* hr) {
  ComPtr<IBaseFilter> filter;
  *hr = S_OK;
  if (unknown) *hr = unknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

}  // namespace

// The platform reads as Windows 6 or later, so the newest renderer paths are taken.
CATVBaseGraph::CATVBaseGraph() { m_bVistaOrLater = 1; }

// Repeats the teardown of an explicit close; if that has already run, the device API is null and
// HWUnInit is not called a second time.
CATVBaseGraph::~CATVBaseGraph() { BaseUnInitialize(); }

// ---- initialisation and close ----

HRESULT CATVBaseGraph::BaseInitializeEx(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                                        const char* deviceName, const char* devicePath) {
  LogMessage(1, "[CATVBaseGraph][InitializeEx][ENTRY]");
  // The names are kept even without a capture filter: HWInitEx is still told the path.
  CopyDeviceString(m_szDeviceName, deviceName);
  CopyDeviceString(m_szDevicePath, devicePath);
  // Returning here leaves the filters held from an earlier call as they were; only the two names
  // have changed.
  if (!capture) return E_POINTER;
  HRESULT hr = S_OK;
  m_spCaptureFilter = AsFilter(capture, &hr);
  m_spCrossbar = AsFilter(crossbar, &hr);
  m_spTVAudio = AsFilter(tvAudio, &hr);
  m_spTVTuner = AsFilter(tuner, &hr);
  // The result is that of the last given filter's query.
  HRESULT last = S_OK;
  // The filters are queried again because the calls above overwrote each other's result and a null
  // one reset it to S_OK. With capture and crossbar given and the other two null, the crossbar's
  // result is returned.
  for (IUnknown* given : {capture, crossbar, tvAudio, tuner}) {
    if (!given) continue;
    ComPtr<IBaseFilter> probe;
    last = given->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&probe));
  }
  return last;
}

// Gives up our references to the device filters first; a graph they were added to holds its own
// until ReleaseCaptureGraph at the end.
void CATVBaseGraph::BaseUnInitialize() {
  m_hParentWnd = nullptr;
  m_spCaptureFilter.Reset();
  m_spCrossbar.Reset();
  m_spTVAudio.Reset();
  m_spTVTuner.Reset();
  std::memset(m_szDeviceName, 0, sizeof m_szDeviceName);
  std::memset(m_szDevicePath, 0, sizeof m_szDevicePath);
  if (m_spDeviceAPI) {
    // The device must be told while the pointer is still held, as Reset gives up our access to it.
    m_spDeviceAPI->HWUnInit();
    m_spDeviceAPI.Reset();
  }
  m_spDeviceCtrl.Reset();
  m_spFreqScanAPI.Reset();
  ReleaseCaptureGraph();
}

void CATVBaseGraph::BaseCloseVideo() {
  // The timers go first (the resume tick among them), so no tick runs into the teardown.
  KillTimers();
  // Polls for the suspend state to become -1, ten times at most with 1000 ms between, so a state
  // that does not settle holds up the close for about 10 s and no longer.
  for (int i = 0; i < 10; ++i) {
    LogMessage(1, "[CDTVBuildGraph][CloseVideo][DEBUG] waiting");
    if (m_nSuspendState.load() == -1) break;
    Sleep(1000);
  }
  // Set even when the wait ran out, so the teardown goes on with a known state. The wait that
  // follows is bounded too: 1000 polls of 10 ms, again about 10 s.
  m_nSuspendState = -1;
  // A Stream Count event still being handled stops and runs this graph: let it finish first.
  for (int i = 0; i < 1000 && m_nExceptionsInHand.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  m_nTSBytesPerSecond = 0;
  m_bOverlayMixer = 0;
  {
    // GetCurrentPosition reads the split timer under this same lock, and a zero there stops it
    // adding the recorded duration. The lock ends with the block, so it is not held during Stop
    // and the releases below.
    std::lock_guard<std::mutex> hold(m_sharedLock);
    m_uSplitTimer = 0;
    m_uPlugInTimer = 0;
    m_uVChipHoldTimer = 0;
    m_nVChipRating[0] = 255;
    m_nVChipRating[1] = 255;
    m_nVChipRating[2] = 0;
  }
  if (m_pGraphBuilder) {
    if (ComPtr<IBaseFilter> counter = m_ZelkFilters.GetStreamCount2()) m_pGraphBuilder->RemoveFilter(counter.Get());
  }
  {
    // The recording's mutex is held for the clearing alone and is free again before Stop takes the
    // split gate, so the two are not nested here.
    std::lock_guard<std::mutex> series(m_record.Mutex());
    m_record.Clear();
  }
  // This has to come before Stop, which leaves the multiplexer alone while a playback object is
  // held; once it is gone, Stop can tell the multiplexer that the graph has stopped.
  if (m_spTimeshiftPlayback) m_spTimeshiftPlayback.Reset();
  Stop();
  SetParentWindow(m_hParentWnd, 0, 0);
  DeleteVideoWindow4EVR();
  // A zero window ends the posting of graph events to the host, so the teardown announces nothing
  // new to it.
  if (m_pMediaEvent) m_pMediaEvent->SetNotifyWindow(0, 0, 0);
  // The filter groups are released only after the graph has stopped and the window is detached.
  // The graph builder and the device filters are not released here; that is left to
  // BaseUnInitialize.
  m_AudioDevice.ReleaseDevice();
  m_VideoEncoders.ReleaseEncoder();
  m_ZelkFilters.ReleaseAll();
  m_MSFilters.ReleaseAll();
}

// ---- building blocks ----

HRESULT CATVBaseGraph::CreateCaptureBuilder() {
  // An existing graph is kept together with the filters in it, while the capture builder is made
  // anew on each call and attached to that graph.
  if (!m_pGraphBuilder) {
    HRESULT hr = BuildGraph();
    if (FAILED(hr)) return hr;
  }
  m_spCaptureBuilder.Reset();
  HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&m_spCaptureBuilder));
  if (FAILED(hr)) return hr;
  return m_spCaptureBuilder->SetFiltergraph(m_pGraphBuilder.Get());
}

void CATVBaseGraph::ReleaseCaptureGraph() {
  ReleaseGraph();
  m_spCaptureBuilder.Reset();
}

// Puts the capture filter and the optional devices into the graph, then links them from the tuner
// through TV audio and crossbar to the capture filter. The value returned is that of the last
// AddFilter, so a link that could not be made does not show in it.
HRESULT CATVBaseGraph::InitialDeviceBaseGraph() {
  if (!m_spCaptureFilter) return E_POINTER;
  HRESULT hr = CreateCaptureBuilder();
  if (FAILED(hr)) return hr;
  // The graph name has room for 128 characters, terminator included.
  std::u16string name = Utf8ToUtf16(m_szDeviceName);
  if (name.size() > 127) name.resize(127);
  hr = m_pGraphBuilder->AddFilter(m_spCaptureFilter.Get(), name.c_str());
  if (FAILED(hr)) return hr;
  const struct {
    IBaseFilter* filter;
    const char16_t* name;
  } optional[] = {{m_spCrossbar.Get(), u"Crossbar"}, {m_spTVAudio.Get(), u"TV Audio"}, {m_spTVTuner.Get(), u"TV Tuner"}};
  for (const auto& o : optional) {
    // A device the card lacks is passed over, but one that is present and cannot be added ends the
    // build.
    if (!o.filter) continue;
    hr = m_pGraphBuilder->AddFilter(o.filter, o.name);
    if (FAILED(hr)) return hr;
  }
  ICaptureGraphBuilder2* builder = m_spCaptureBuilder.Get();
  if (m_spTVTuner) {
    // The capture builder looks for matching pins between the two filters itself. The results are
    // not tested, so a link that cannot be made does not keep the following ones from being tried.
    builder->RenderStream(nullptr, nullptr, m_spTVTuner.Get(), nullptr, m_spCrossbar.Get());
    builder->RenderStream(nullptr, &MEDIATYPE_AnalogAudio, m_spTVTuner.Get(), nullptr, m_spTVAudio.Get());
  }
  if (m_spTVAudio && m_spCrossbar)
    builder->RenderStream(nullptr, &MEDIATYPE_AnalogAudio, m_spTVAudio.Get(), nullptr, m_spCrossbar.Get());
  if (m_spCrossbar && m_spCaptureFilter) {
    builder->RenderStream(nullptr, &MEDIATYPE_AnalogVideo, m_spCrossbar.Get(), nullptr, m_spCaptureFilter.Get());
    builder->RenderStream(nullptr, &MEDIATYPE_AnalogAudio, m_spCrossbar.Get(), nullptr, m_spCaptureFilter.Get());
  }
  // Only the device filters stay, whatever RenderStream added behind the capture filter.
  RemoveFilterChain(m_spCaptureFilter.Get(), TRUE);
  return hr;
}

// Common path of the maker filters: create the filter of that row, add it to the graph, connect
// its first input to upstream and hand out its first output. Rows count from 1 and the name table
// from 0, so row 1 takes its name from entry 0.
HRESULT CATVBaseGraph::ConnectMakerFilter(int row, IPin* upstream, IPin** out) {
  if (!upstream || !out) return E_POINTER;
  if (!m_pGraphBuilder) return E_POINTER;
  if (FAILED(m_ZelkFilters.CreateRow(row))) return E_FAIL;
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetRow(row);
  if (!filter) return E_FAIL;
  if (FAILED(m_pGraphBuilder->AddFilter(filter.Get(), kMakerFilterRows[row - 1].name))) return E_FAIL;
  ComPtr<IPin> input;
  if (FAILED(GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) || !input) return E_FAIL;
  // ConnectDirect puts no converter filter in between, so the two pins must agree on a format
  // themselves; any result other than S_OK counts as a failure.
  if (m_pGraphBuilder->ConnectDirect(upstream, input.Get(), nullptr) != S_OK) return E_FAIL;
  return GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

// Like the snapshot, pause and enhancement wrappers below, this sets its filter up only once it is
// connected. The result of the setting is dropped, so the returned value speaks for the connection
// alone.
HRESULT CATVBaseGraph::ConnectNoiseReduction(IPin* upstream, IPin** out) {
  HRESULT hr = ConnectMakerFilter(CCorvexaFilters::kNoiseReductionRow, upstream, out);
  if (SUCCEEDED(hr)) m_ZelkFilters.EnableNoiseReduction();
  return hr;
}

HRESULT CATVBaseGraph::ConnectSnapshot(IPin* upstream, IPin** out) {
  HRESULT hr = ConnectMakerFilter(CCorvexaFilters::kSnapshotRow, upstream, out);
  if (SUCCEEDED(hr)) m_ZelkFilters.SetSnapshotDeinterlaceMode(2);
  return hr;
}

HRESULT CATVBaseGraph::ConnectPauseVideo(IPin* upstream, IPin** out) {
  HRESULT hr = ConnectMakerFilter(CCorvexaFilters::kPauseVideoRow, upstream, out);
  if (SUCCEEDED(hr)) m_ZelkFilters.PauseVideoMethod5();
  return hr;
}

HRESULT CATVBaseGraph::ConnectVideoEnhancement(IPin* upstream, IPin** out) {
  HRESULT hr = ConnectMakerFilter(CCorvexaFilters::kVideoEnhancementRow, upstream, out);
  if (SUCCEEDED(hr)) m_ZelkFilters.SetVideoEnhancementLevel(1);
  return hr;
}

HRESULT CATVBaseGraph::ConnectPlugIn(IPin* upstream, IPin** out) {
  return ConnectMakerFilter(CCorvexaFilters::kPlugInRow, upstream, out);
}

// RenderAudio tries this filter first and places the audio mixer behind it, or uses the mixer
// alone when this one fails.
HRESULT CATVBaseGraph::ConnectWaveEffect(IPin* upstream, IPin** out) {
  return ConnectMakerFilter(CCorvexaFilters::kWaveEffectRow, upstream, out);
}

HRESULT CATVBaseGraph::ConnectAudioMixer(IPin* upstream, IPin** out) {
  return ConnectMakerFilter(CCorvexaFilters::kAudioMixerRow, upstream, out);
}

// Ends a branch whose data nobody needs. The wrapper's reference is given up on success and on
// failure alike, so the next call starts with an empty slot and further pins can get a renderer of
// their own.
HRESULT CATVBaseGraph::ConnectNULLRender(IPin* pin) {
  if (!pin) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateNullRenderer())) return E_FAIL;
  ComPtr<IBaseFilter> renderer = m_MSFilters.GetNullRenderer();
  HRESULT hr = m_pGraphBuilder->AddFilter(renderer.Get(), u"Null Renderer");
  ComPtr<IPin> input;
  if (SUCCEEDED(hr)) hr = GetPin(renderer.Get(), PINDIR_INPUT, 0, &input);
  if (SUCCEEDED(hr) && m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr) == S_OK) {
    // The graph holds its own reference to the connected renderer, which therefore outlives this
    // release.
    m_MSFilters.ReleaseNullRenderer();
    return S_OK;
  }
  m_pGraphBuilder->RemoveFilter(renderer.Get());
  m_MSFilters.ReleaseNullRenderer();
  return E_FAIL;
}

namespace {

// Serves both sound renderers: creates the chosen one, adds it and connects it directly to the
// pin. If that fails, the renderer is taken out of the graph again and *out is not written.
HRESULT ConnectAudioRenderer(IGraphBuilder* graph, CMSFilters& filters, IPin* pin, bool directSound,
                             IBaseFilter** out) {
  if (!pin) return E_POINTER;
  if (!graph || FAILED(filters.CreateAudioRenderer(directSound ? 1 : 0))) return E_FAIL;
  ComPtr<IBaseFilter> renderer = filters.GetAudioRenderer();
  const char16_t* name = directSound ? u"DirectSound Audio Render" : u"WaveOut Audio Render";
  HRESULT hr = graph->AddFilter(renderer.Get(), name);
  ComPtr<IPin> input;
  if (SUCCEEDED(hr)) hr = CBaseGraph::GetPin(renderer.Get(), PINDIR_INPUT, 0, &input);
  if (SUCCEEDED(hr) && graph->ConnectDirect(pin, input.Get(), nullptr) == S_OK) {
    // Detach passes our reference to the caller, who must release it. Without an out pointer the
    // ComPtr drops it on return and the filter stays alive in the graph.
    if (out) *out = renderer.Detach();
    return S_OK;
  }
  graph->RemoveFilter(renderer.Get());
  return E_FAIL;
}

}  // namespace

// Records 2 for DirectSound, as ConnectWaveOutRenderer records 1, and only after a successful
// connection; a failed attempt leaves the previous value in place.
HRESULT CATVBaseGraph::ConnectDSoundRenderer(IPin* pin, IBaseFilter** renderer) {
  HRESULT hr = ConnectAudioRenderer(m_pGraphBuilder.Get(), m_MSFilters, pin, true, renderer);
  if (hr == S_OK) m_nAudioRenderInUse = 2;
  return hr;
}

HRESULT CATVBaseGraph::ConnectWaveOutRenderer(IPin* pin, IBaseFilter** renderer) {
  HRESULT hr = ConnectAudioRenderer(m_pGraphBuilder.Get(), m_MSFilters, pin, false, renderer);
  if (hr == S_OK) m_nAudioRenderInUse = 1;
  return hr;
}

// The first call creates the mixer and connects the picture. Later calls find it and connect to a
// further free input; if that fails, the mixer is left alone, since it is already carrying the
// picture.
HRESULT CATVBaseGraph::ConnectOverlayMixer(IPin* pin) {
  if (!pin) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  if (ComPtr<IBaseFilter> mixer = m_MSFilters.GetOverlayMixer()) {
    ComPtr<IPin> input;
    if (FAILED(GetPinByMediaType(mixer.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) || !input) return E_FAIL;
    return m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr) == S_OK ? S_OK : E_FAIL;
  }
  HRESULT hr = m_MSFilters.CreateOverlayMixer();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> mixer = m_MSFilters.GetOverlayMixer();
  hr = m_pGraphBuilder->AddFilter(mixer.Get(), u"Overlay Mixer");
  if (FAILED(hr)) return hr;
  ComPtr<IPin> input;
  if (SUCCEEDED(GetPinByMediaType(mixer.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) && input &&
      m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr) == S_OK) {
    // Type 2 is CK_RGB, and the low and high bounds are equal, so exactly one colour is keyed. In
    // 0x00100010 the lowest byte is red, 0x10 = 16, the next is green, 0, and the third is blue,
    // 16.
    COLORKEY key{2, 0, 0x00100010, 0x00100010};  // RGB(16, 0, 16)
    m_MSFilters.SetOverlayColorKey(input.Get(), &key);
    m_MSFilters.SetOverlayAspectRatioMode(input.Get(), 0);
    // Our Overlay Mixer draws the picture itself when it has no output pin; the old renderer
    // follows only a mixer that hands its picture on.
    ComPtr<IPin> mixerOut;
    GetPin(mixer.Get(), PINDIR_OUTPUT, 0, &mixerOut);
    // The old renderer is optional: if it cannot be created or connected, the method still
    // succeeds, because the mixer already has its input.
    if (mixerOut && SUCCEEDED(m_MSFilters.CreateVideoRenderer())) {
      ComPtr<IBaseFilter> renderer = m_MSFilters.GetVideoRenderer();
      m_pGraphBuilder->AddFilter(renderer.Get(), u"Video Renderer");
      ComPtr<IPin> rendererIn;
      GetPin(renderer.Get(), PINDIR_INPUT, 0, &rendererIn);
      if (rendererIn) m_pGraphBuilder->ConnectDirect(mixerOut.Get(), rendererIn.Get(), nullptr);
    }
    m_bOverlayMixer = 1;
    return S_OK;
  }
  // The mixer must leave both the graph and the wrapper, or the next call would take it for one
  // that already shows a picture.
  m_pGraphBuilder->RemoveFilter(mixer.Get());
  m_MSFilters.ReleaseOverlayMixer();
  return E_FAIL;
}

// Once a VMR exists, the pin joins that one on a free input and vmr9 has no effect; the flag
// decides the version only when the renderer is created.
HRESULT CATVBaseGraph::ConnectVMR(IPin* pin, BOOL vmr9) {
  if (!pin) return E_POINTER;
  m_bOverlayMixer = 0;
  if (!m_pGraphBuilder) return E_FAIL;
  if (ComPtr<IBaseFilter> vmr = m_MSFilters.GetVMR()) {
    ComPtr<IPin> input;
    if (FAILED(GetPinByMediaType(vmr.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) || !input) return E_FAIL;
    // The direct connection is tried first; Connect may then insert converter filters to bridge
    // formats the two pins do not share.
    if (m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr) == S_OK) return S_OK;
    return SUCCEEDED(m_pGraphBuilder->Connect(pin, input.Get())) ? S_OK : E_FAIL;
  }
  HRESULT hr = m_MSFilters.CreateVMR(vmr9 ? 1 : 0);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> vmr = m_MSFilters.GetVMR();
  hr = m_pGraphBuilder->AddFilter(vmr.Get(), m_MSFilters.GetVMRName());
  // Only a VMR9 with on-screen display mode 1 gets the extra streams. They are set before the
  // picture is connected, because the stream count decides how many inputs the renderer offers.
  if (SUCCEEDED(hr) && vmr9 && m_FilterSettings.m_nOSDMode == 1) {
    // The on-screen display: the Image Mixer takes the renderer's second stream.
    ComPtr<IVMRFilterConfig9> config;
    if (SUCCEEDED(vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config))) && config)
      config->SetNumberOfStreams(4);
    ConnectVideoRender();
  }
  ComPtr<IPin> input;
  if (SUCCEEDED(hr)) hr = GetPin(vmr.Get(), PINDIR_INPUT, 0, &input);
  if (SUCCEEDED(hr) && input) {
    if (m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr) == S_OK ||
        SUCCEEDED(m_pGraphBuilder->Connect(pin, input.Get()))) {
      // The renderer's window and controls come from the graph once it is connected.
      SetParentWindow(m_hParentWnd, m_bVisible, m_dwHostWindowStyle);
      return S_OK;
    }
  }
  // Also reached when AddFilter or GetPin failed. Releasing the renderer lets the next ConnectVMR
  // create the other version instead of finding this one.
  m_pGraphBuilder->RemoveFilter(vmr.Get());
  m_MSFilters.ReleaseVMR();
  return E_FAIL;
}

// The first pin must connect directly, while later ones may also go through converter filters.
// Unlike ConnectVMR, which accepts any success code from Connect, only S_OK counts here.
HRESULT CATVBaseGraph::ConnectEVR(IPin* pin) {
  if (!pin) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  m_bOverlayMixer = 0;
  // Captions and teletext join the EVR that shows the picture, on its next free input.
  if (ComPtr<IBaseFilter> existing = m_MSFilters.GetEVR()) {
    ComPtr<IPin> free;
    if (FAILED(GetPinByMediaType(existing.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &free)) || !free) return E_FAIL;
    if (m_pGraphBuilder->ConnectDirect(pin, free.Get(), nullptr) == S_OK) return S_OK;
    return m_pGraphBuilder->Connect(pin, free.Get()) == S_OK ? S_OK : E_FAIL;
  }
  HRESULT hr = m_MSFilters.CreateEVR();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> evr = m_MSFilters.GetEVR();
  hr = m_pGraphBuilder->AddFilter(evr.Get(), u"Enhance Video Renderer");
  if (SUCCEEDED(hr)) {
    // Room for the caption and teletext pictures over the video.
    ComPtr<IEVRFilterConfig> config;
    if (SUCCEEDED(evr->QueryInterface(IID_IEVRFilterConfig, reinterpret_cast<void**>(&config))) && config)
      config->SetNumberOfStreams(4);
  }
  ComPtr<IPin> input;
  if (SUCCEEDED(hr)) hr = GetPin(evr.Get(), PINDIR_INPUT, 0, &input);
  if (SUCCEEDED(hr) && input && m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr) == S_OK) {
    m_bOverlayMixer = 0;
    // The EVR is attached only once the picture is connected, so a renderer that is about to be
    // removed is not taken on.
    AttachEVR(evr.Get());
    return S_OK;
  }
  // Leaves no EVR behind, so the fallback to VMR9 in ConnectVideoRenderBySetting starts with this
  // renderer out of the graph.
  m_pGraphBuilder->RemoveFilter(evr.Get());
  m_MSFilters.ReleaseEVR();
  return E_FAIL;
}

// Tries the chosen renderer, then its substitutes, and returns the last attempt's result. Settings
// 0 and 1 go from Overlay Mixer to VMR9 to VMR7, 2 from VMR7 to VMR9, 3 from VMR9 to VMR7 and 4
// from EVR to VMR9. The chain relies on each first-time connection that fails removing its own
// renderer.
HRESULT CATVBaseGraph::ConnectVideoRenderBySetting(IPin* pin) {
  if (!pin) return E_POINTER;
  HRESULT hr = E_NOTIMPL;  // a setting outside 0 to 4 connects nothing
  switch (m_FilterSettings.m_nVideoRenderer) {
    case 0:
    case 1:
      hr = ConnectOverlayMixer(pin);
      if (SUCCEEDED(hr)) break;
      LogMessage(0, "[ATV][ConnectVideoRenderBySetting][ERROR]: Connect Overlay Mixer fail, 0x%X", hr);
      // The constructor sets this flag to 1, so the short path straight to VMR7 is taken only if
      // something clears it afterwards.
      if (!m_bVistaOrLater) {
        hr = ConnectVMR(pin, FALSE);
        break;
      }
      hr = ConnectVMR(pin, TRUE);
      if (SUCCEEDED(hr)) break;
      LogMessage(0, "[ATV][ConnectVideoRenderBySetting][ERROR]: Connect VMR9 fail, 0x%X", hr);
      hr = ConnectVMR(pin, FALSE);
      break;
    case 2:
      hr = ConnectVMR(pin, FALSE);
      if (SUCCEEDED(hr)) break;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect VMR7 fail, 0x%X", hr);
      hr = ConnectVMR(pin, TRUE);
      break;
    case 3:
      hr = ConnectVMR(pin, TRUE);
      if (SUCCEEDED(hr)) break;
      LogMessage(0, "[ATV][ConnectVideoRenderBySetting][ERROR]: Connect VMR9 fail, 0x%X", hr);
      hr = ConnectVMR(pin, FALSE);
      break;
    case 4:
      hr = ConnectEVR(pin);
      if (SUCCEEDED(hr)) break;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect EVR fail, 0x%X", hr);
      hr = ConnectVMR(pin, TRUE);
      if (FAILED(hr)) LogMessage(0, "[ATV][ConnectVideoRenderBySetting][ERROR]: Connect VMR9 fail, 0x%X", hr);
      break;
    default:
      break;
  }
  return hr;
}

HRESULT CATVBaseGraph::GetVideoCaptureAudioPin(LONG sampleRate, LONG format, IPin** pcmOut, IPin** compressedOut,
                                               BOOL useRate) {
  LogMessage(1, "[CDTVBuildGraph][GetVideoCaptureAudioPin][ENTRY] Sample Rate = %d", sampleRate);
  // What comes back depends on which pointers are given: PCM alone yields the capture pin itself,
  // compressed alone yields the ACM Wrapper's output, and both put a tee between the capture pin
  // and the wrapper.
  if (!m_spCaptureFilter) return E_POINTER;
  if (!pcmOut && !compressedOut) return E_FAIL;
  ComPtr<IPin> audio;
  HRESULT hr = GetAudioCapturePin(m_spCaptureFilter.Get(), &audio);
  if (FAILED(hr)) return hr;
  if (!audio) return E_FAIL;
  // The format packs the bits per sample in the low word and the channels in the high word:
  // 0x00020010 means 16 bits and 2 channels.
  const WORD bits = static_cast<WORD>(format & 0xFFFF);
  const WORD channels = static_cast<WORD>((format >> 16) & 0xFFFF);
  // A requested format the capture pin refuses is replaced by 48000 Hz, 16 bits, stereo, the same
  // one used when no rate is asked for. The refusal is logged and does not fail the call.
  if (useRate) {
    hr = SetAudioPinFormat(audio.Get(), static_cast<DWORD>(sampleRate), bits, channels);
    if (FAILED(hr)) {
      LogMessage(0, "[CDTVBuildGraph][GetVideoCaptureAudioPin] Set audio format hr = 0x%X", hr);
      SetAudioPinFormat(audio.Get(), 48000, 16, 2);
    }
  } else {
    SetAudioPinFormat(audio.Get(), 48000, 16, 2);
  }
  if (pcmOut && !compressedOut) {
    *pcmOut = audio.Detach();
    return S_OK;
  }
  // The compressed branch goes through the ACM Wrapper (with a tee when both are wanted).
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateACMWrapper())) return E_FAIL;
  ComPtr<IBaseFilter> acm = m_MSFilters.GetACMWrapper();
  m_pGraphBuilder->AddFilter(acm.Get(), u"ACM Wrapper");
  ComPtr<IPin> acmIn, acmOut;
  GetPin(acm.Get(), PINDIR_INPUT, 0, &acmIn);
  if (pcmOut) {
    ComPtr<IBaseFilter> tee;
    CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&tee));
    if (!tee) return E_FAIL;
    m_pGraphBuilder->AddFilter(tee.Get(), u"Audio InfTee");
    ComPtr<IPin> teeIn, teeOut;
    GetPin(tee.Get(), PINDIR_INPUT, 0, &teeIn);
    m_pGraphBuilder->ConnectDirect(audio.Get(), teeIn.Get(), nullptr);
    // The tee offers a new output each time its free one is connected. The wrapper must therefore
    // be connected first; the second search below then finds another free output for the PCM
    // caller.
    GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &teeOut);
    if (teeOut && acmIn) m_pGraphBuilder->ConnectDirect(teeOut.Get(), acmIn.Get(), nullptr);
    hr = GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, pcmOut);
  } else if (acmIn) {
    m_pGraphBuilder->ConnectDirect(audio.Get(), acmIn.Get(), nullptr);
  }
  GetPin(acm.Get(), PINDIR_OUTPUT, 0, &acmOut);
  // The requested format goes on the wrapper's output whatever useRate says, since that flag
  // governs the capture pin alone.
  if (acmOut) SetAudioPinFormat(acmOut.Get(), static_cast<DWORD>(sampleRate), bits, channels);
  if (compressedOut) hr = GetPin(acm.Get(), PINDIR_OUTPUT, 0, compressedOut);
  return hr;
}

namespace {

// Builds the sound branch behind a PCM pin: Wave Effect, Audio Mixer, renderer, then the graph's
// clock. If the Wave Effect fails, the mixer must take its place or the method fails; behind a
// working Wave Effect the mixer may be missing.
HRESULT RenderAudio(CATVBaseGraph& graph, IPin* pin, LONG clockMode, bool autoChoice, const char* tag) {
  LogMessage(1, "[ATV][%s][ENTRY]: Clock Mode: %d", tag, clockMode);
  if (!pin) return E_POINTER;
  ComPtr<IPin> effectOut;
  HRESULT hr = graph.ConnectWaveEffect(pin, &effectOut);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][%s][ERROR]: Connect WavEffect filter fail, 0x%X", tag, hr);
    hr = graph.ConnectAudioMixer(pin, &effectOut);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][%s][ERROR]: Connect audio mixer filter fail, 0x%X", tag, hr);
      return hr;
    }
  } else {
    // The Wave Effect has no channel choice (its value is a volume in per cent): the Audio Mixer
    // behind it picks the channel. Without it the sound still plays, in stereo.
    ComPtr<IPin> mixerOut;
    if (SUCCEEDED(graph.ConnectAudioMixer(effectOut.Get(), &mixerOut)) && mixerOut)
      effectOut = mixerOut;
    else
      LogMessage(0, "[ATV][%s][ERROR]: Connect audio mixer filter behind the WavEffect fail", tag);
  }
  // With autoChoice, setting 1 forces WaveOut, 0 asks PreferWaveOutRender, and other values give
  // DirectSound. Without it the result is DirectSound whatever the setting.
  const bool waveOut =
      autoChoice && (graph.m_nAudioRenderSetting == 1 || (graph.m_nAudioRenderSetting == 0 && graph.PreferWaveOutRender()));
  ComPtr<IBaseFilter> renderer;
  hr = waveOut ? graph.ConnectWaveOutRenderer(effectOut.Get(), &renderer)
               : graph.ConnectDSoundRenderer(effectOut.Get(), &renderer);
  // Mode 0 leaves the graph's clock as it is.
  if (FAILED(hr) || clockMode == 0) return hr;
  ComPtr<IMediaFilter> media;
  graph.GraphBuilder()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&media));
  HRESULT clockResult = S_OK;
  switch (clockMode) {
    // The sound renderer itself becomes the clock, so the other filters keep time with the sound
    // being played.
    case 1: {
      ComPtr<IReferenceClock> clock;
      clockResult = renderer->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock));
      if (SUCCEEDED(clockResult) && media) clockResult = media->SetSyncSource(clock.Get());
      break;
    }
    case 2: {
      ComPtr<IReferenceClock> clock;
      clockResult = CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_ALL, IID_IReferenceClock,
                                     reinterpret_cast<void**>(&clock));
      if (SUCCEEDED(clockResult) && media) clockResult = media->SetSyncSource(clock.Get());
      break;
    }
    // Lets the graph choose its clock by its own rules.
    case 3:
      clockResult = graph.GraphBuilder()->SetDefaultSyncSource();
      break;
    // With no clock at all, renderers do not wait for time stamps and show samples as they arrive.
    case -1:
      if (media) clockResult = media->SetSyncSource(nullptr);
      break;
    default:
      return hr;
  }
  if (FAILED(clockResult)) LogMessage(0, "[ATV][%s][ERROR]: Set sync source to audio renderer fail, 0x%X", tag, clockResult);
  // For the clock modes handled above, the clock's result replaces the renderer's: a failure here
  // can mean that the sound is connected but the clock could not be set.
  return clockResult;
}

}  // namespace

HRESULT CATVBaseGraph::RenderRawDataAudioAutoRender(IPin* pin, LONG clockMode) {
  return RenderAudio(*this, pin, clockMode, true, "RenderRawDataAudioAutoRender");
}

HRESULT CATVBaseGraph::RenderDSoundAudioRender(IPin* pin, LONG clockMode) {
  return RenderAudio(*this, pin, clockMode, false, "RenderDSoundAudioRender");
}

void CATVBaseGraph::ExceptionCallback(DWORD code, void* context) {
  auto* self = static_cast<CATVBaseGraph*>(context);
  if (!self) return;
  ++self->m_nExceptionEvents;
  LogMessage(1, "[ATV][ExceptionCallback][DEBUG]: code %u", code);
  // The filter calls from its streaming thread, which a stop of the graph waits for: the event is
  // handled on a thread of its own, holding the object meanwhile.
  self->AddRef();
  // Counted before the thread starts, so BaseCloseVideo cannot see zero while an event is still on
  // its way to its thread.
  ++self->m_nExceptionsInHand;
  std::thread([self, code] {
    self->ProcessNotifyExceptionEvent(static_cast<LONG>(code));
    // The count must fall before Release, which may destroy the object and the counter with it.
    --self->m_nExceptionsInHand;
    self->Release();
  }).detach();
}

// Adds the Stream Count filter without connecting any pin and registers the callback. The object
// is passed as a bare pointer; ExceptionCallback takes a reference for each event it hands on.
HRESULT CATVBaseGraph::ConnectExceptionEvent() {
  if (!m_pGraphBuilder) return E_POINTER;
  HRESULT hr = m_ZelkFilters.CreateStreamCount2();
  if (FAILED(hr)) return hr;
  hr = m_pGraphBuilder->AddFilter(m_ZelkFilters.GetStreamCount2().Get(), u"Corvexa Stream Count");
  if (SUCCEEDED(hr)) hr = m_ZelkFilters.SetExceptionCallback(&CATVBaseGraph::ExceptionCallback, this);
  return hr;
}

HRESULT CATVBaseGraph::SaveGraphDebugFile(const char* fileName) {
  if (!fileName || !m_pGraphBuilder) return E_POINTER;
  char folder[260] = {};
  // A working directory that does not fit the buffer makes getcwd return null, and the method
  // fails instead of writing to a cut path.
  if (!::getcwd(folder, sizeof folder - 1)) return E_FAIL;
  std::string path = folder;
  // The separator is added only where it is missing: "/tmp" and "a.grf" give "/tmp/a.grf", while
  // the root "/" gives "/a.grf".
  if (path.empty() || path.back() != '/') path += '/';
  path += fileName;
  std::u16string wide = Utf8ToUtf16(path);
  HRESULT hr = SaveGraphFile(m_pGraphBuilder.Get(), wide.c_str());
  // A failed save may leave a partly written file, which is deleted.
  if (FAILED(hr)) std::remove(path.c_str());
  return hr;
}

// ---- Run, Stop, position ----

HRESULT CATVBaseGraph::Run() {
  // The values 2 here and 0 in Stop equal State_Running and State_Stopped. A refusal is logged and
  // the graph runs all the same.
  if (!m_ZelkFilters.IsStreamCount2Null()) {
    if (FAILED(m_ZelkFilters.SetStreamCountState(2))) LogMessage(1, "[ATV][Run][ERROR]: SetGraphState failure!");
  }
  // The multiplexer is told the graph runs (property 4: 1 running, 4 stopped); a time-shift
  // playback graph's live part leaves it alone.
  if (!m_spTimeshiftPlayback && !m_ZelkFilters.IsMultiplexerNull()) m_ZelkFilters.SetMultiplexerProperty4(1);
  // The graph starts last, because the multiplexer accepts its properties only while stopped.
  return CBaseGraph::Run();
}

// The split gate is recursive, so a thread that already holds it can call Stop without blocking
// itself. It is held to the end, past the multiplexer's last setting.
HRESULT CATVBaseGraph::Stop() {
  // A split in flight ends first (its run would start the stopped recording again).
  std::lock_guard<std::recursive_mutex> gate(m_record.SplitGate());
  if (!m_ZelkFilters.IsStreamCount2Null()) {
    if (FAILED(m_ZelkFilters.SetStreamCountState(0))) LogMessage(1, "[ATV][Stop][ERROR]: SetGraphState failure!");
  }
  m_nTSReadOffset = 0;
  // The result of the stop is kept and returned; the multiplexer's setting afterwards does not
  // change it.
  const HRESULT hr = CBaseGraph::Stop();
  // After the stop: the multiplexer takes its properties only while stopped.
  if (!m_spTimeshiftPlayback && !m_ZelkFilters.IsMultiplexerNull()) m_ZelkFilters.SetMultiplexerProperty4(4);
  return hr;
}

// While the split timer is set, the duration already recorded is added to the graph's own
// position: with 600.0 recorded and the graph at 12.5, the caller gets 612.5. A failed query
// leaves the value without the addition.
HRESULT CATVBaseGraph::GetCurrentPosition(double* seconds) {
  HRESULT hr = CBaseGraph::GetCurrentPosition(seconds);
  bool splitting;
  {
    // Copied out under its own lock, which is released before the recording's mutex is taken, so
    // this method sets no order between the two.
    std::lock_guard<std::mutex> hold(m_sharedLock);
    splitting = m_uSplitTimer != 0;
  }
  std::lock_guard<std::mutex> series(m_record.Mutex());
  if (SUCCEEDED(hr) && seconds && splitting) *seconds += m_record.m_dRecordedDuration;
  return hr;
}

// ---- graph stop around a change (card models 110 and 118) ----

LONG CATVBaseGraph::StopGraphForChange() {
  // Returns the state the graph had, for RestoreGraphState to bring back after the change: 0
  // stopped, 1 paused, 2 running, or -1 when there is no graph to stop.
  if (!m_pGraphBuilder || !m_pMediaControl) return -1;
  OAFilterState state = State_Stopped;
  // Waits up to 1000 ms for a state change in progress to finish, so that the state reached is
  // what gets remembered.
  m_pMediaControl->GetState(1000, &state);
  if (state != State_Stopped) Stop();
  return static_cast<LONG>(state);
}

void CATVBaseGraph::RestoreGraphState(LONG state) {
  // A value of -1 or State_Stopped matches neither branch, and the graph stays as it is.
  if (state == State_Running)
    Run();
  else if (state == State_Paused)
    Pause();
}

// ---- IAnalogControl3 ----

#define ATV_DEFINE_FORWARD(name, params, args, target)    \
  HRESULT CATVBaseGraph::name params {                     \
    if (!m_spDeviceCtrl) return E_POINTER;                 \
    return m_spDeviceCtrl->target args;                    \
  }
// Expands to one method per listed slot, each passing its arguments to the device control and
// returning its result, or E_POINTER while no device control is held.
CORVEXA_IANALOGCONTROL_DEVICE_SLOTS(ATV_DEFINE_FORWARD)
#undef ATV_DEFINE_FORWARD

HRESULT CATVBaseGraph::TuneFrequency(LONG frequency) {
  if (!m_spDeviceCtrl) return E_POINTER;
  // Stored before the tuner is asked, so the field holds the last requested frequency even if the
  // tuner refuses it.
  m_nTunerFrequency = frequency;
  // Read once, so the calls before and after the retune stay paired even if the graph mode changes
  // in between.
  const bool timeshift = m_nGraphMode == kAnalogModeTimeshift;
  if (timeshift) m_ZelkFilters.BeforeTimeShiftRetune();
  NoticePlugIn(140, {frequency}, 0x8);
  const HRESULT hr = m_spDeviceCtrl->SetTunerFrequency(frequency);
  // Runs after a failed tune as well, so what BeforeTimeShiftRetune began is always closed; the
  // tuner's own result is still what the caller gets.
  if (timeshift) m_ZelkFilters.AfterTimeShiftRetune();
  return hr;
}

HRESULT CATVBaseGraph::AllFreqScan(LONG first, LONG second, LONG third) {
  if (!m_spFreqScanAPI) return E_POINTER;
  return m_spFreqScanAPI->AllFreqScan(first, second, third);
}

// ---- I2dTo3dCtrl ----

HRESULT CATVBaseGraph::Enable2dTo3d(BOOL enable) {
  LogMessage(1, "[CATVBaseGraph][Enable2dTo3d][ENTRY]: bEnable = %d", enable);
  // Only notes the wish. Is2dTo3dEnabled answers by whether the converter filter exists, so its
  // reply does not follow from this flag alone.
  m_b2dTo3d = enable;
  return S_OK;
}

HRESULT CATVBaseGraph::Is2dTo3dEnabled(BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = m_ZelkFilters.IsConverter3DNull() ? 0 : 1;
  return S_OK;
}

HRESULT CATVBaseGraph::SetDepthPosition(double position) {
  // The depth methods need the converter filter in place and fail with E_FAIL without it; a value
  // set earlier is not kept for later. The position is narrowed from double to float on its way
  // in.
  if (m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return m_ZelkFilters.SetConverterDepthPosition(static_cast<float>(position));
}

HRESULT CATVBaseGraph::GetDepthPosition(double* position) {
  // The pointer is tested before the converter, so a null one gives E_POINTER even when there is
  // no converter.
  if (!position) return E_POINTER;
  if (m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return m_ZelkFilters.GetConverterDepthPosition(position);
}

HRESULT CATVBaseGraph::SetDepthField(double field) {
  if (m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return m_ZelkFilters.SetConverterDepthField(static_cast<float>(field));
}

HRESULT CATVBaseGraph::GetDepthField(double* field) {
  if (!field) return E_POINTER;
  if (m_ZelkFilters.IsConverter3DNull()) return E_FAIL;
  return m_ZelkFilters.GetConverterDepthField(field);
}
