/*
 * Plays a stream-buffer stub file through a DirectShow graph joined pin by pin, and lets a host
 * steer it through a set of COM control interfaces. InitializeGraph drops the old graph and has
 * BuildPlayback load the source, lead picture and sound through decoders to renderers, and then
 * hang teletext and subtitle filters on the video renderer. The later methods act on the interface
 * members filled on the way; a null one means that part is absent and gives an error or a "no".
 * Renderer choice and data services are read while building, so they must be set first. One
 * recursive lock guards these members, and ReleaseGraph empties them.
 */
#include "outside/sbeplayback/sbe_source_graph.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "interfaces/decoder_interfaces.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "interfaces/subtitle_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/dshow/sbe/stream_buffer_source.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

// DirectShow reference time runs in units of 100 ns, so one second is 10,000,000 of them.
constexpr LONGLONG kSecond = 10000000;
// In UTF-16 units with room for the ending zero: InitializeGraph accepts at most 259.
constexpr size_t kMaxPath = 260;
// Room for the ending zero is counted here too, so KeepName keeps at most 127 units.
constexpr size_t kMaxDecoderName = 128;

// Returns the first pin of the given direction, in the filter's own order, or null when the filter
// is null or has no match. With unconnectedOnly it skips pins in use, which is how each data
// filter finds a free input on the video renderer after the picture has taken one.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, bool unconnectedOnly) {
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(&pins))) return {};
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    // Next hands over a reference; Attach takes it without adding another, so a skipped pin is
    // released at the end of its turn.
    held.Attach(pin);
    PIN_DIRECTION dir;
    if (FAILED(held->QueryDirection(&dir)) || dir != direction) continue;
    if (unconnectedOnly) {
      ComPtr<IPin> peer;
      // ConnectedTo answers S_OK only for a pin that has a peer; an unconnected pin gives an error
      // code and is kept.
      if (held->ConnectedTo(&peer) == S_OK) continue;
    }
    return held;
  }
  return {};
}

// The maker's decoder for a stream the profile carries; null for what it has none for.
const CLSID* DecoderFor(const AM_MEDIA_TYPE& mt) {
  // A video subtype not named here falls through to null, and ConnectStream then leaves the stream
  // to the graph. Audio never gives null: raw AAC has its own decoder and the rest share one.
  if (mt.majortype == MEDIATYPE_Video) {
    if (mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO || mt.subtype == MEDIASUBTYPE_MPEG1Payload)
      return &CLSID_CorvexaVideoDecoder;
    if (mt.subtype == MEDIASUBTYPE_DTV_H264 || mt.subtype == MEDIASUBTYPE_H264) return &CLSID_CorvexaH264Decoder;
  }
  if (mt.majortype == MEDIATYPE_Audio) {
    if (mt.subtype == MEDIASUBTYPE_RAW_AAC1) return &CLSID_CorvexaAACDecoder;
    return &CLSID_CorvexaAudioDecoder;  // MPEG audio and AC-3
  }
  return nullptr;
}

// A stream the profile stores for drawing over the picture: teletext or DVB subtitles.
bool IsDataStream(IPin* pin) {
  // The first media type the pin offers decides; a pin that offers none counts as not data and
  // goes to ConnectStream.
  ComPtr<IEnumMediaTypes> types;
  AM_MEDIA_TYPE* first = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || types->Next(1, &first, nullptr) != S_OK || !first) return false;
  const bool data = first->majortype == MEDIATYPE_Stream &&
                    (first->subtype == KSDATAFORMAT_SUBTYPE_TELETEXT || first->subtype == MEDIASUBTYPE_DVB_SUBTITLES);
  // The enumerator allocated the type with its format block, so it is freed here, after the
  // comparison has been stored.
  DeleteMediaType(first);
  return data;
}

// Stores a decoder choice in two fields that belong together. A null name gives kind 1 and an
// empty name whatever kind was passed; a name of 200 units is cut to its first 127.
void KeepName(LPCWSTR name, LONG kind, LONG* storedKind, std::u16string* storedName) {
  // No name means the maker's decoder.
  if (!name) {
    *storedKind = 1;
    storedName->clear();
    return;
  }
  *storedKind = kind;
  *storedName = std::u16string(name).substr(0, kMaxDecoderName - 1);
}

// Takes the method's name so that each SSG_ABSENT line passes its own, but the answer does not
// depend on it.
HRESULT AbsentFilter(const char*) { return E_FAIL; }

// Turns the host's channel into the mixer's code: -1 gives 0, 1 gives 1, and 0 or an unknown value
// such as 5 gives 2.
LONG MixerChannelCode(LONG channel) { return channel == -1 ? 0 : channel == 1 ? 1 : 2; }

// "No" to an availability question.
HRESULT AnswerNo(LONG* answer) {
  if (!answer) return E_POINTER;
  *answer = 0;
  return S_OK;
}

// A setting the object keeps, read under its lock.
template <class T>
HRESULT ReadUnder(std::recursive_mutex& lock, T* out, const T& value) {
  // The pointer is checked before the lock is taken. The value comes in by reference, so it is
  // read under the lock and not when the caller names the field.
  if (!out) return E_POINTER;
  std::lock_guard<std::recursive_mutex> hold(lock);
  *out = value;
  return S_OK;
}

}  // namespace

// Nothing here can fail, so the result pointer goes unused; the graph is built by InitializeGraph.
CSbeSourceGraphEx::CSbeSourceGraphEx(IUnknown* pUnk, HRESULT*) : CUnknown("CSbeSourceGraphEx", pUnk) {}

// Stops playback and lets go of the host's window before the members are destroyed.
CSbeSourceGraphEx::~CSbeSourceGraphEx() { ReleaseGraph(); }

// Factory for the class table at the end. An outer object is refused with CLASS_E_NOAGGREGATION;
// otherwise the new object is returned as CUnknown for the class factory to query.
CUnknown* CSbeSourceGraphEx::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  if (pUnk) {
    if (phr) *phr = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  return new CSbeSourceGraphEx(pUnk, phr);
}

// The later versions of an interface family extend the earlier ones, so one pointer of the newest
// type answers for the whole family. A new interface needs a line here or clients cannot reach it;
// unknown ids go to CUnknown.
HRESULT CSbeSourceGraphEx::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISbeSourceGraph) return GetInterface(static_cast<ISbeSourceGraph*>(this), ppv);
  if (riid == IID_IGraphFilterSetting) return GetInterface(static_cast<IGraphFilterSetting*>(this), ppv);
  if (riid == IID_IBaseGraph) return GetInterface(static_cast<IBaseGraph*>(this), ppv);
  if (riid == IID_IBaseVideoCtrl) return GetInterface(static_cast<IBaseVideoCtrl*>(this), ppv);
  if (riid == IID_ITimeshiftControl) return GetInterface(static_cast<ITimeshiftControl*>(this), ppv);
  if (riid == IID_ILiveControl || riid == IID_ILiveControl2 || riid == IID_ILiveControl3)
    return GetInterface(static_cast<ILiveControl3*>(this), ppv);
  if (riid == IID_IClosedCaptionControl || riid == IID_IClosedCaptionControl2 || riid == IID_IClosedCaptionControl3)
    return GetInterface(static_cast<IClosedCaptionControl3*>(this), ppv);
  if (riid == IID_ITeletextControl) return GetInterface(static_cast<ITeletextControl*>(this), ppv);
  if (riid == IID_ITeletextPageControl || riid == IID_ITeletextPageControl2 || riid == IID_ITeletextPageControl3)
    return GetInterface(static_cast<ITeletextPageControl3*>(this), ppv);
  if (riid == IID_ISbeSubtitleControl) return GetInterface(static_cast<ISbeSubtitleControl*>(this), ppv);
  if (riid == IID_IOSDCtrl) return GetInterface(static_cast<IOSDCtrl*>(this), ppv);
  if (riid == IID_IAudioEffectCtrl) return GetInterface(static_cast<IAudioEffectCtrl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// ---- building and taking down the playback graph

HRESULT CSbeSourceGraphEx::InitializeGraph(LPCWSTR stubFile) {
  // Both argument checks come before ReleaseGraph, so a null or overlong path leaves the graph
  // that is playing untouched.
  if (!stubFile) return E_POINTER;
  std::u16string stub(stubFile);
  if (stub.size() >= kMaxPath) return E_INVALIDARG;
  // Held over release and build, so other callers see either the old graph or the finished one.
  // ReleaseGraph takes the same lock again, which works because the mutex is recursive.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  ReleaseGraph();
  HRESULT hr = BuildPlayback(stub);
  if (FAILED(hr)) {
    OutputDebugStringA(("stream-buffer playback: cannot play " + Utf16ToUtf8(stub) + "\n").c_str());
    // BuildPlayback returns at the first failure with some members already filled; this clears
    // them, so a failed build looks the same as no graph.
    ReleaseGraph();
    return hr;
  }
  return S_OK;
}

// Builds in a fixed order: source loaded, source added, picture and sound connected, data streams
// connected, then the control interfaces fetched from the renderers made on the way. It expects
// empty members and cleans up nothing itself; InitializeGraph does both.
HRESULT CSbeSourceGraphEx::BuildPlayback(const std::u16string& stub) {
  // Must precede the first CoCreateInstance, which finds the stock filter and graph classes
  // through it.
  HRESULT hr = RegisterStockClassObjects();
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_StreamBufferSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&m_source));
  if (FAILED(hr)) return hr;
  ComPtr<IFileSourceFilter> file;
  if (FAILED(hr = m_source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)))) return hr;
  // A missing, damaged or cut-short stub is refused here, before any filter is added.
  if (FAILED(hr = file->Load(stub.c_str(), nullptr))) return hr;
  if (FAILED(hr = m_graph->AddFilter(m_source.Get(), u"StreamBufferSource"))) return hr;
  // Seeking is asked of the source itself, so positions are those of the buffer. The three results
  // are not checked here; a null member makes the methods that need it fail later.
  m_source->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_seeking));
  m_graph.QueryInterface(&m_control);
  m_graph.QueryInterface(&m_events);

  int connected = 0;
  // The pins are collected first because connecting changes the graph, and because the streams are
  // then handled in two passes.
  std::vector<ComPtr<IPin>> outputs;
  ComPtr<IEnumPins> pins;
  m_source->EnumPins(&pins);
  for (IPin* pin = nullptr; pins && pins->Next(1, &pin, nullptr) == S_OK;) {
    ComPtr<IPin> held;
    held.Attach(pin);
    outputs.push_back(held);
  }
  // Pictures and sound first: the data streams draw onto the video renderer they make.
  std::vector<ComPtr<IPin>> data;
  for (auto& pin : outputs) {
    if (IsDataStream(pin.Get())) {
      data.push_back(pin);
    } else if (SUCCEEDED(ConnectStream(pin.Get()))) {
      // One stream that cannot be connected does not end the build: a buffer whose sound fails
      // still shows its picture. The build fails when no picture or sound stream connects at all.
      ++connected;
    }
  }
  if (connected == 0) return VFW_E_CANNOT_RENDER;
  // A data stream that fails costs just a debug line. One that the host has not asked for returns
  // S_FALSE, which FAILED does not count, so it is passed over silently.
  for (auto& pin : data)
    if (FAILED(hr = ConnectDataStream(pin.Get())))
      OutputDebugStringA("stream-buffer playback: a data stream cannot be drawn on the picture\n");
  // Set just when ConnectStream made the renderer itself. If the graph's own rendering handled the
  // video, these members stay null and the window and picture methods report failure.
  if (m_videoRenderer) {
    m_videoRenderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_basicVideo));
    // The enhanced renderer is steered through IMFVideoDisplayControl and the others through
    // IVideoWindow, so at most one of m_display and m_videoWindow is set. The window methods below
    // branch on which one it is.
    if (m_videoRender == 4) {
      ComPtr<IMFGetService> service;
      if (SUCCEEDED(m_videoRenderer->QueryInterface(IID_IMFGetService, reinterpret_cast<void**>(&service))))
        service->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, reinterpret_cast<void**>(&m_display));
    } else {
      m_videoRenderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_videoWindow));
    }
  }
  if (m_audioRenderer) m_audioRenderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_basicAudio));
  // The buffer plays from wherever its times lie: both renderers take them from one base, which
  // keeps them in step.
  auto timeBase = std::make_shared<CStreamTimeBase>();
  // The casts need each renderer class created here to be an in-process object built on
  // CRendererBase; a renderer of another kind must not be stored in these two members. The shared
  // pointer keeps the time base alive for as long as a renderer holds it.
  for (IBaseFilter* renderer : {m_videoRenderer.Get(), m_audioRenderer.Get()})
    if (renderer) static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer))->SetTimeBase(timeBase);
  m_paused = false;
  return S_OK;
}

// Creates the renderer picked by m_videoRender: 0 and 1 the overlay mixer, 2 the VMR-7, 4 the EVR,
// and others such as 3 the VMR-9. A second call keeps the renderer already made.
HRESULT CSbeSourceGraphEx::MakeVideoRenderer() {
  if (m_videoRenderer) return S_OK;
  const CLSID* renderer = &CLSID_VideoMixingRenderer9;
  if (m_videoRender == 0 || m_videoRender == 1) renderer = &CLSID_OverlayMixer;
  if (m_videoRender == 2) renderer = &CLSID_VideoMixingRenderer;
  if (m_videoRender == 4) renderer = &CLSID_EnhancedVideoRenderer;
  HRESULT hr = CoCreateInstance(*renderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_videoRenderer));
  if (FAILED(hr)) return hr;
  // Room beside the picture for teletext and subtitles, as the live chain's renderer has.
  if (auto config = m_videoRenderer.As<IVMRFilterConfig9>()) {
    // The count is set before a pin is connected, since the VMR makes one input per stream: one
    // for the picture, three left for data streams. A renderer with none of the three config
    // interfaces is added as it is.
    config->SetNumberOfStreams(4);
  } else if (auto config7 = m_videoRenderer.As<IVMRFilterConfig>()) {
    config7->SetNumberOfStreams(4);
  } else if (auto configEvr = m_videoRenderer.As<IEVRFilterConfig>()) {
    configEvr->SetNumberOfStreams(4);
  }
  return m_graph->AddFilter(m_videoRenderer.Get(), u"Video Renderer");
}

// Joins a data pin to its filter and the filter to a free input of the video renderer. S_FALSE
// means the stream was skipped, because it offers no type or its service is not asked for.
HRESULT CSbeSourceGraphEx::ConnectDataStream(IPin* pin) {
  AM_MEDIA_TYPE* first = nullptr;
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types)) || types->Next(1, &first, nullptr) != S_OK || !first) return S_FALSE;
  // Copied out because the next line frees the type.
  const GUID subtype = first->subtype;
  DeleteMediaType(first);
  const bool teletext = subtype == KSDATAFORMAT_SUBTYPE_TELETEXT;
  // Bit 0x2 asks for teletext and 0x4 for subtitles, so 6 asks for both and 0 for neither.
  if (!(m_dataServices & (teletext ? 0x2 : 0x4))) return S_FALSE;
  if (!m_videoRenderer) return VFW_E_CANNOT_RENDER;  // a radio buffer has nothing to draw on
  // A reference to the member itself, so creating the filter fills m_teletext or m_subtitles, and
  // the Reset below empties it again.
  ComPtr<IBaseFilter>& filter = teletext ? m_teletext : m_subtitles;
  HRESULT hr = CoCreateInstance(teletext ? CLSID_CorvexaTeletextFilter : CLSID_CorvexaDVBSubtitleFilter, nullptr,
                                CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) return hr;
  ComPtr<IPin> in, out, canvas;
  // The steps run left to right and stop at the first that fails. The filter's input is joined
  // before its output, and the canvas pin is looked up last among the renderer's free inputs.
  if (FAILED(hr = m_graph->AddFilter(filter.Get(), teletext ? kTeletextFilterName : kDVBSubtitleFilterName)) ||
      !(in = FirstPin(filter.Get(), PINDIR_INPUT, true)) || FAILED(hr = m_graph->ConnectDirect(pin, in.Get(), nullptr)) ||
      !(out = FirstPin(filter.Get(), PINDIR_OUTPUT, true)) ||
      !(canvas = FirstPin(m_videoRenderer.Get(), PINDIR_INPUT, true)) ||
      FAILED(hr = m_graph->ConnectDirect(out.Get(), canvas.Get(), nullptr))) {
    // A half-connected filter must not stay, or IsSupportTeletext and its subtitle counterpart
    // would answer "yes" for it.
    m_graph->RemoveFilter(filter.Get());
    filter.Reset();
    // When a pin was not found, hr still holds the success of the step before, so a failure code
    // is put in its place.
    return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
  }
  return S_OK;
}

// Source pin -> the maker's decoder -> renderer; a stream with no maker's decoder is left to
// the graph's own rendering.
HRESULT CSbeSourceGraphEx::ConnectStream(IPin* pin) {
  // A copy of the first offered type, which picks the decoder.
  AM_MEDIA_TYPE mt{};
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(&types))) return E_FAIL;
  AM_MEDIA_TYPE* first = nullptr;
  if (types->Next(1, &first, nullptr) != S_OK || !first) return E_FAIL;
  mt = *first;
  // DeleteMediaType frees the format block and releases pUnk, so the copy must not keep pointing
  // at them. DecoderFor reads nothing but the major type and subtype.
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  mt.pUnk = nullptr;
  DeleteMediaType(first);
  const bool video = mt.majortype == MEDIATYPE_Video;
  const bool audio = mt.majortype == MEDIATYPE_Audio;
  const CLSID* decoderClass = DecoderFor(mt);
  // Each renderer member holds one renderer, so a second video or audio stream also goes to the
  // graph's own rendering, as does a type without a decoder.
  if (!decoderClass || (!video && !audio) || (video && m_videoRenderer) || (audio && m_audioRenderer))
    return m_graph->Render(pin);
  ComPtr<IBaseFilter> decoder;
  HRESULT hr = CoCreateInstance(*decoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&decoder));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_graph->AddFilter(decoder.Get(), video ? u"Video Decoder" : u"Audio Decoder"))) return hr;
  ComPtr<IPin> decoderIn = FirstPin(decoder.Get(), PINDIR_INPUT, true);
  // A decoder that does not accept the stream is taken out again, so it does not sit unconnected
  // in the graph. When the input pin is missing hr is still a success, hence the E_FAIL.
  if (!decoderIn || FAILED(hr = m_graph->ConnectDirect(pin, decoderIn.Get(), nullptr))) {
    m_graph->RemoveFilter(decoder.Get());
    return FAILED(hr) ? hr : E_FAIL;
  }
  // Looked up after the input is joined, as a DirectShow transform filter generally settles its
  // output types from its input.
  ComPtr<IPin> decoded = FirstPin(decoder.Get(), PINDIR_OUTPUT, true);
  if (!decoded) return E_FAIL;
  if (video) {
    // The renderer is made on the first video stream, so a radio buffer never gets one;
    // ConnectDataStream relies on that.
    if (FAILED(hr = MakeVideoRenderer())) return hr;
    ComPtr<IPin> in = FirstPin(m_videoRenderer.Get(), PINDIR_INPUT, true);
    return in ? m_graph->ConnectDirect(decoded.Get(), in.Get(), nullptr) : E_FAIL;
  }
  // From here on the pin is either the mixer's output or, without a mixer, the decoder's own
  // output; the rest is the same for both.
  decoded = ConnectAudioMixer(decoded.Get());
  hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&m_audioRenderer));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_graph->AddFilter(m_audioRenderer.Get(), u"Audio Renderer"))) return hr;
  ComPtr<IPin> in = FirstPin(m_audioRenderer.Get(), PINDIR_INPUT, true);
  return in ? m_graph->ConnectDirect(decoded.Get(), in.Get(), nullptr) : E_FAIL;
}

// The maker's Audio Mixer after the sound decoder carries the viewer's channel choice, as in the
// live chain; the choice made before a rebuild holds in the new graph. Without the mixer the
// sound goes straight on and the choice is refused. Answers the pin the renderer takes.
ComPtr<IPin> CSbeSourceGraphEx::ConnectAudioMixer(IPin* decoded) {
  // Holds the decoder's pin as the answer for each way the mixer can drop out, so a missing mixer
  // never stops the sound.
  ComPtr<IPin> sound(decoded);
  ComPtr<IBaseFilter> mixer;
  if (FAILED(CoCreateInstance(CLSID_CorvexaAudioMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&mixer))) ||
      FAILED(m_graph->AddFilter(mixer.Get(), u"Audio Mixer")))
    return sound;
  ComPtr<IPin> in = FirstPin(mixer.Get(), PINDIR_INPUT, true);
  ComPtr<IPin> out = FirstPin(mixer.Get(), PINDIR_OUTPUT, true);
  ComPtr<IAudioMixer> channel = mixer.As<IAudioMixer>();
  // The mixer is used just when both pins and its control interface are there and the decoder
  // connects to it. Otherwise it is removed and m_audioMixer stays null, which makes
  // SetAudioChannel answer E_NOTIMPL.
  if (!in || !out || !channel || FAILED(m_graph->ConnectDirect(decoded, in.Get(), nullptr))) {
    OutputDebugStringA("stream-buffer playback: the sound plays without the Audio Mixer\n");
    m_graph->RemoveFilter(mixer.Get());
    return sound;
  }
  // m_audioChannel is not cleared by ReleaseGraph, so a viewer who chose left (-1) gets code 0 in
  // the new graph too.
  channel->SetChannel(MixerChannelCode(m_audioChannel));
  m_audioMixer = channel;
  return out;
}

// Takes the graph down in order: stop, detach from the host's window, empty the graph, drop the
// interfaces. It works on a graph that is partly built or absent, so it can be called at any time
// and more than once.
HRESULT CSbeSourceGraphEx::ReleaseGraph() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Stopping comes first because filters must not be removed while they are streaming.
  if (m_control) m_control->Stop();
  if (m_videoWindow) {
    // The video window is hidden and given up by its owner before the renderer goes; DirectShow
    // asks for this order, as the window otherwise goes on sending messages to the owner.
    m_videoWindow->put_Visible(0);
    m_videoWindow->put_Owner(0);
  }
  if (m_display) m_display->SetVideoWindow(nullptr);
  // Leaving the filters in the graph would keep the source, and with it the ring, alive.
  if (m_graph) {
    // Collected first and removed afterwards: removing a filter changes the graph and puts a
    // running enumerator out of step.
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> list;
    if (SUCCEEDED(m_graph->EnumFilters(&list)))
      for (IBaseFilter* f = nullptr; list->Next(1, &f, nullptr) == S_OK;) {
        ComPtr<IBaseFilter> held;
        held.Attach(f);
        filters.push_back(held);
      }
    for (auto& f : filters) m_graph->RemoveFilter(f.Get());
  }
  // Interfaces got from the renderers are dropped before the renderers, and the graph goes last.
  // Each member must end up null, since the other methods read null as "not there". A new
  // interface member belongs in this list.
  m_display = nullptr;
  m_basicAudio = nullptr;
  m_basicVideo = nullptr;
  m_videoWindow = nullptr;
  m_audioRenderer = nullptr;
  m_audioMixer = nullptr;
  m_teletext = nullptr;
  m_subtitles = nullptr;
  m_videoRenderer = nullptr;
  m_events = nullptr;
  m_control = nullptr;
  m_seeking = nullptr;
  m_source = nullptr;
  m_graph = nullptr;
  m_paused = false;
  return S_OK;
}

// ---- IGraphFilterSetting: kept for the next InitializeGraph

HRESULT CSbeSourceGraphEx::SetVideoDecoderType(LONG) { return E_NOTIMPL; }

// Values above 4 are refused and the earlier choice stands. The renderer in use is not exchanged;
// MakeVideoRenderer reads the value at the next build.
HRESULT CSbeSourceGraphEx::SetVideoRender(LONG videoRender) {
  if (videoRender > 4) return E_NOTIMPL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_videoRender = videoRender;
  return S_OK;
}

HRESULT CSbeSourceGraphEx::SetTimeshiftMode(LONG) { return E_NOTIMPL; }

// A bit mask that ConnectDataStream tests at the next build, so a change does not add or remove
// filters in the present graph.
HRESULT CSbeSourceGraphEx::SetDataServices(LONG services) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_dataServices = services;
  return S_OK;
}

// Kept and answered with S_OK, but DecoderFor picks by media type and does not consult the name.
HRESULT CSbeSourceGraphEx::SetVideoDecoder(LONG kind, LPCWSTR name) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  KeepName(name, kind, &m_videoDecoderKind, &m_videoDecoderName);
  return S_OK;
}

HRESULT CSbeSourceGraphEx::SetAudioDecoder(LONG kind, LPCWSTR name) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  KeepName(name, kind, &m_audioDecoderKind, &m_audioDecoderName);
  return S_OK;
}

// ---- IBaseGraph on the playback graph

HRESULT CSbeSourceGraphEx::Run() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A null m_control means no graph has been built.
  if (!m_control) return E_POINTER;
  // Run also ends a pause begun by PauseTimeshift, so IsTimeshiftPaused must not go on answering
  // 1.
  m_paused = false;
  return m_control->Run();
}

// Leaves m_paused alone; that flag is set by PauseTimeshift.
HRESULT CSbeSourceGraphEx::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_control ? m_control->Pause() : E_POINTER;
}

HRESULT CSbeSourceGraphEx::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_paused = false;
  return m_control ? m_control->Stop() : E_POINTER;
}

// The graph posts the message to the window when events are waiting, and the host then fetches
// them with GetNotifyEvent. The setting belongs to this graph's event interface, so it has to be
// made again after a rebuild.
HRESULT CSbeSourceGraphEx::SetNotifyWindow(HWND window, UINT message) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_events) return E_POINTER;
  return m_events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<LONG>(message), 0);
}

HRESULT CSbeSourceGraphEx::GetNotifyEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2) {
  if (!eventCode || !param1 || !param2) return E_POINTER;
  *eventCode = 0;
  *param1 = *param2 = 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_events) return E_POINTER;
  // A timeout of 0 makes GetEvent return at once, with an error when the queue is empty. A host
  // can therefore call this in a loop until it fails.
  HRESULT hr = m_events->GetEvent(eventCode, param1, param2, 0);
  if (FAILED(hr)) return hr;
  return m_events->FreeEventParams(*eventCode, *param1, *param2);
}

// With a windowed renderer the video becomes a child of the host's window; with the EVR just the
// window handle is passed, and visibility and style are ignored. Without either the answer is
// E_FAIL.
HRESULT CSbeSourceGraphEx::SetParentWindow(HWND window, BOOL visible, DWORD windowStyle) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_parent = window;
  if (m_videoWindow) {
    m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(window));
    // Zero means "leave the style as it is".
    if (windowStyle) m_videoWindow->put_WindowStyle(static_cast<LONG>(windowStyle));
    // Mouse and keyboard messages that reach the video window are passed on to the host's window.
    m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(window));
    // Automation's true is -1, not 1.
    return m_videoWindow->put_Visible(visible ? -1 : 0);
  }
  if (m_display) return m_display->SetVideoWindow(window);
  return E_FAIL;
}

// The EVR names its window itself. For a windowed renderer the answer is the parent's topmost
// child, or null when SetParentWindow has given no parent.
HRESULT CSbeSourceGraphEx::GetVideoWindow(HWND* window) {
  if (!window) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_display) return m_display->GetVideoWindow(window);
  if (!m_videoWindow) return E_FAIL;
  *window = m_parent ? ::GetWindow(m_parent, GW_CHILD) : nullptr;
  return S_OK;
}

// Takes edges, while IVideoWindow wants a size: (10, 20, 330, 260) becomes position 10, 20 and
// size 320 by 240. The EVR takes the edges as they are.
HRESULT CSbeSourceGraphEx::SetVideoRect(LONG left, LONG top, LONG right, LONG bottom) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_videoRect = RECT{left, top, right, bottom};
  if (m_videoWindow) return m_videoWindow->SetWindowPosition(left, top, right - left, bottom - top);
  if (m_display) {
    // Normalized source coordinates: 0 to 1 both ways shows the whole picture, whatever its size.
    MFVideoNormalizedRect whole{0, 0, 1, 1};
    return m_display->SetVideoPosition(&whole, &m_videoRect);
  }
  return E_FAIL;
}

// The reverse of SetVideoRect: left 10 and width 320 give right 330.
HRESULT CSbeSourceGraphEx::GetVideoRect(RECT* rect) {
  if (!rect) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_videoWindow) {
    LONG l = 0, t = 0, w = 0, h = 0;
    HRESULT hr = m_videoWindow->GetWindowPosition(&l, &t, &w, &h);
    *rect = RECT{l, t, l + w, t + h};
    return hr;
  }
  if (m_display) {
    // The call demands a place for the source rectangle too; it is not handed on.
    MFVideoNormalizedRect source{0, 0, 1, 1};
    return m_display->GetVideoPosition(&source, rect);
  }
  return E_FAIL;
}

// Volume and balance as the graph objects give them: 0 to 100 and -100 to 100.
HRESULT CSbeSourceGraphEx::GetVolume(LONG* volume) {
  if (!volume) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicAudio) return E_POINTER;
  LONG value = 0;
  HRESULT hr = m_basicAudio->get_Volume(&value);
  // DirectShow volume runs from -10000 (silence) to 0 (full) in hundredths of a decibel. So -10000
  // gives 0, -2500 gives 75 and 0 gives 100; the division drops fractions toward zero, so -2550
  // gives 75 as well.
  if (hr == S_OK) *volume = value / 100 + 100;
  return hr;
}

HRESULT CSbeSourceGraphEx::SetVolume(LONG volume) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The inverse of GetVolume: 100 gives 0, 75 gives -2500 and 0 gives -10000. The range is not
  // checked here.
  return m_basicAudio ? m_basicAudio->put_Volume(volume * 100 - 10000) : E_POINTER;
}

HRESULT CSbeSourceGraphEx::GetBalance(LONG* balance) {
  if (!balance) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicAudio) return E_POINTER;
  LONG value = 0;
  HRESULT hr = m_basicAudio->get_Balance(&value);
  // DirectShow balance runs from -10000 to 10000, so 5000 becomes 50.
  if (hr == S_OK) *balance = value / 100;
  return hr;
}

HRESULT CSbeSourceGraphEx::SetBalance(LONG balance) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_basicAudio ? m_basicAudio->put_Balance(balance * 100) : E_POINTER;
}

// Positions are seconds from the oldest buffered data; the duration is the buffered span.
HRESULT CSbeSourceGraphEx::GetDuration(double* seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  *seconds = double(latest - earliest) / kSecond;
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetCurrentPosition(double* seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  *seconds = double(current - earliest) / kSecond;
  return S_OK;
}

HRESULT CSbeSourceGraphEx::SetCurrentPosition(double seconds) {
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  return SeekTo(earliest + static_cast<LONGLONG>(seconds * kSecond));
}

HRESULT CSbeSourceGraphEx::SetRate(double rate) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_seeking ? m_seeking->SetRate(rate) : E_POINTER;
}

HRESULT CSbeSourceGraphEx::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_seeking ? m_seeking->GetRate(rate) : E_POINTER;
}

// Common base of the time methods: the oldest and newest buffered times and the playing position,
// read under one lock so that they belong together. Without a graph it fails, and callers pass
// that on without touching their outputs.
HRESULT CSbeSourceGraphEx::Window(LONGLONG* earliest, LONGLONG* latest, LONGLONG* current) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_seeking) return E_FAIL;
  HRESULT hr = m_seeking->GetAvailable(earliest, latest);
  if (FAILED(hr)) return hr;
  // The position is then clamped to the window, so the differences callers take are never
  // negative: 5 s against a window of 10 s to 70 s counts as 10 s, that is 0 s from the oldest
  // data.
  hr = m_seeking->GetCurrentPosition(current);
  *current = std::clamp(*current, *earliest, *latest);
  return hr;
}

// Takes an absolute time in 100 ns units, not an offset into the window; callers add the oldest
// time first. The stop position is left as it is.
HRESULT CSbeSourceGraphEx::SeekTo(LONGLONG position) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_seeking) return E_FAIL;
  return m_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// ---- IBaseVideoCtrl

HRESULT CSbeSourceGraphEx::SetDefaultDestPosition() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_basicVideo ? m_basicVideo->SetDefaultDestinationPosition() : E_FAIL;
}

HRESULT CSbeSourceGraphEx::GetSourcePosition(RECT* rect) {
  if (!rect) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicVideo) return E_FAIL;
  LONG l = 0, t = 0, w = 0, h = 0;
  HRESULT hr = m_basicVideo->GetSourcePosition(&l, &t, &w, &h);
  *rect = RECT{l, t, l + w, t + h};
  return hr;
}

// Converts edges to a size as SetVideoRect does, but moves the picture inside the video window and
// not the window itself.
HRESULT CSbeSourceGraphEx::SetDestPosition(LONG left, LONG top, LONG right, LONG bottom) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_basicVideo ? m_basicVideo->SetDestinationPosition(left, top, right - left, bottom - top) : E_FAIL;
}

HRESULT CSbeSourceGraphEx::GetDestPosition(RECT* rect) {
  if (!rect) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicVideo) return E_FAIL;
  LONG l = 0, t = 0, w = 0, h = 0;
  HRESULT hr = m_basicVideo->GetDestinationPosition(&l, &t, &w, &h);
  *rect = RECT{l, t, l + w, t + h};
  return hr;
}

// ---- ITimeshiftControl: times in whole seconds over the buffered window; sizes in bytes of
// buffered payload, positions counted from the oldest buffered data.

HRESULT CSbeSourceGraphEx::Bytes(LONGLONG* buffered, LONGLONG* played) {
  // Asks the source object directly, as the figures are not on an interface. The casts need
  // m_source to be the in-process StreamBufferSource that BuildPlayback creates.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_source) return E_FAIL;
  return static_cast<StreamBufferSource*>(static_cast<CBaseFilter*>(m_source.Get()))->GetBufferBytes(buffered, played);
}

// Whole seconds with the fraction dropped: a buffered span of 59.9 s gives 59.
HRESULT CSbeSourceGraphEx::GetTotalBufferTime(LONG* seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  *seconds = static_cast<LONG>((latest - earliest) / kSecond);
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetTotalBufferSize(LONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  // Bytes fills both figures, so the one not wanted needs a place of its own.
  LONGLONG played = 0;
  return Bytes(bytes, &played);
}

// How far playback is behind live.
HRESULT CSbeSourceGraphEx::GetCurrentBufferTime(LONG* seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  *seconds = static_cast<LONG>((latest - current) / kSecond);
  return S_OK;
}

// The byte counterpart of GetCurrentBufferTime: with 1000 bytes buffered and 400 played, 600 lie
// between playback and live.
HRESULT CSbeSourceGraphEx::GetCurrentBufferSize(LONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  LONGLONG buffered = 0, played = 0;
  HRESULT hr = Bytes(&buffered, &played);
  if (SUCCEEDED(hr)) *bytes = buffered - played;
  return hr;
}

HRESULT CSbeSourceGraphEx::GetBufferSize(LONGLONG* bytes) { return GetTotalBufferSize(bytes); }
HRESULT CSbeSourceGraphEx::GetBufferTime(LONG* seconds) { return GetTotalBufferTime(seconds); }

HRESULT CSbeSourceGraphEx::GetReadPosBytes(LONGLONG* bytes) {
  if (!bytes) return E_POINTER;
  LONGLONG buffered = 0;
  return Bytes(&buffered, bytes);
}

HRESULT CSbeSourceGraphEx::GetReadPos(LONG* seconds) {
  if (!seconds) return E_POINTER;
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  *seconds = static_cast<LONG>((current - earliest) / kSecond);
  return S_OK;
}

// A byte position becomes the time at the same fraction of the buffered window.
HRESULT CSbeSourceGraphEx::SetReadPosBytes(LONGLONG bytes) {
  LONGLONG buffered = 0, played = 0, earliest = 0, latest = 0, current = 0;
  HRESULT hr = Bytes(&buffered, &played);
  if (SUCCEEDED(hr)) hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  // An empty buffer is caught here, before the division below. A position at or past the end goes
  // to live, and one at or below 0 goes to the oldest data.
  if (buffered <= 0 || bytes >= buffered) return SeekTo(latest);
  if (bytes <= 0) return SeekTo(earliest);
  // With 1000 bytes buffered over 60 s, byte 250 gives 0.25 and so 15 s after the oldest data.
  // When the bit rate varies, the place reached is an estimate.
  const double fraction = static_cast<double>(bytes) / static_cast<double>(buffered);
  return SeekTo(earliest + static_cast<LONGLONG>(fraction * static_cast<double>(latest - earliest)));
}

// Whole seconds from the oldest data. Unlike SetReadPosBytes, it does not limit the target to the
// window before seeking.
HRESULT CSbeSourceGraphEx::SetReadPos(LONG seconds) {
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  return SeekTo(earliest + LONGLONG(seconds) * kSecond);
}

// Pausing holds the picture while the sink goes on writing; resuming plays on from there.
HRESULT CSbeSourceGraphEx::PauseTimeshift() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_control) return E_FAIL;
  HRESULT hr = m_control->Pause();
  // Set after the graph accepted the pause, so a refused pause is not reported by
  // IsTimeshiftPaused.
  if (SUCCEEDED(hr)) m_paused = true;
  return hr;
}

HRESULT CSbeSourceGraphEx::ResumeTimeshift() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_control) return E_FAIL;
  HRESULT hr = m_control->Run();
  if (SUCCEEDED(hr)) m_paused = false;
  return hr;
}

// Back to live.
HRESULT CSbeSourceGraphEx::TimeshiftCommand() {
  LONGLONG earliest = 0, latest = 0, current = 0;
  HRESULT hr = Window(&earliest, &latest, &current);
  if (FAILED(hr)) return hr;
  // The newest time from a moment ago; the pause state is not changed by the seek.
  return SeekTo(latest);
}

HRESULT CSbeSourceGraphEx::IsTimeshiftPaused(LONG* paused) {
  if (!paused) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_control) return E_FAIL;
  *paused = m_paused ? 1 : 0;
  return S_OK;
}

// The engine deletes its buffer when the sink goes.
HRESULT CSbeSourceGraphEx::GetKeepTimeshiftFile(LONG* keep) { return AnswerNo(keep); }

// ---- ILiveControl family on the playback graph's renderers

HRESULT CSbeSourceGraphEx::CanCaptureImage(LONG* canCapture) {
  // Tells whether a renderer with IBasicVideo is present; CaptureImage can still fail while no
  // picture is there to copy.
  if (!canCapture) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *canCapture = m_basicVideo ? 1 : 0;
  return S_OK;
}

HRESULT CSbeSourceGraphEx::CaptureImage(BYTE** image) {
  if (!image) return E_POINTER;
  *image = nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicVideo) return E_FAIL;
  LONG size = 0;
  // Called with a null buffer, GetCurrentImage just reports the size needed.
  if (FAILED(m_basicVideo->GetCurrentImage(&size, nullptr)) || size <= 0) return E_FAIL;
  // On success the block passes to the caller, who must release it with CoTaskMemFree; on failure
  // it is freed here and the output stays null.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<size_t>(size)));
  if (!block) return E_OUTOFMEMORY;
  if (FAILED(m_basicVideo->GetCurrentImage(&size, reinterpret_cast<LONG*>(block)))) {
    CoTaskMemFree(block);
    return E_FAIL;
  }
  *image = block;
  return S_OK;
}

// Turns the renderer's packed bitmap, a header followed by colours and pixels, into a BMP file by
// putting the 14-byte file header in front. An existing file at the path is replaced.
HRESULT CSbeSourceGraphEx::WriteSnapshot(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicVideo) return E_FAIL;
  LONG size = 0;
  // 40 bytes is the size of a BITMAPINFOHEADER; less cannot hold the fields read below.
  if (FAILED(m_basicVideo->GetCurrentImage(&size, nullptr)) || size < 40) return E_FAIL;
  // Rounded up to whole LONGs, the type GetCurrentImage writes: 41 bytes need 11 of them.
  std::vector<LONG> words((static_cast<size_t>(size) + 3) / 4);
  if (FAILED(m_basicVideo->GetCurrentImage(&size, words.data()))) return E_FAIL;
  const auto* packed = reinterpret_cast<const BYTE*>(words.data());
  DWORD headerSize = 0, compression = 0, colours = 0;
  WORD bits = 0;
  // Fields are copied from their places in the bitmap header: its size at 0, bits per pixel at 14,
  // compression at 16 and colours used at 32.
  std::memcpy(&headerSize, packed, 4);
  std::memcpy(&bits, packed + 14, 2);
  std::memcpy(&compression, packed + 16, 4);
  std::memcpy(&colours, packed + 32, 4);
  if (headerSize < 40 || headerSize > static_cast<DWORD>(size)) return E_FAIL;
  // Pixels follow the header, its bit-field masks and its colour table.
  uint64_t offset = 14 + uint64_t(headerSize) + (headerSize == 40 && compression == 3 ? 12 : 0) +
                    4 * uint64_t(colours ? colours : (bits <= 8 ? 1u << bits : 0));
  // The offset counts the file header, the image does not, hence the 14. Examples: 24-bit pixels
  // start at 14 + 40 = 54; 8-bit ones with no colour count at 54 + 4 * 256 = 1078; 32-bit ones
  // with masks after a 40-byte header at 66. A header whose tables reach past the image is refused
  // before a file is opened.
  if (offset - 14 > static_cast<uint64_t>(size)) return E_FAIL;
  // The other bytes are zero, as the reserved fields at 6 to 9 must be.
  BYTE header[14] = {'B', 'M'};
  const DWORD fileSize = static_cast<DWORD>(size) + 14;
  const DWORD pixels = static_cast<DWORD>(offset);
  std::memcpy(header + 2, &fileSize, 4);
  std::memcpy(header + 10, &pixels, 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(packed), size);
  // The stream remembers a failed open or write, so this one test covers them all up to here.
  return out ? S_OK : E_FAIL;
}

HRESULT CSbeSourceGraphEx::CaptureImage2File(const char* path) {
  if (!path) return E_POINTER;
  return WriteSnapshot(path);
}

HRESULT CSbeSourceGraphEx::SaveSnapshotW(LPCWSTR path) {
  if (!path) return E_POINTER;
  return WriteSnapshot(Utf16ToUtf8(path));
}

// One size for all four edges, which is why GetOverScanSize can answer with the first entry alone.
HRESULT CSbeSourceGraphEx::SetOverScanSize(UINT size) { return SetOverScanSizeEx(size, size, size, size); }

HRESULT CSbeSourceGraphEx::GetOverScanSize(UINT* size) {
  if (!size) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *size = m_overScan[0];
  return S_OK;
}

// The crop is kept; the picture is cut through the renderer's source rectangle.
HRESULT CSbeSourceGraphEx::SetOverScanSizeEx(UINT top, UINT left, UINT bottom, UINT right) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The order is top, left, bottom, right, and GetOverScanSizeEx reads it back the same way. The
  // values are stored before they are tested, so they can be read back even when there is no
  // picture to cut.
  m_overScan[0] = top;
  m_overScan[1] = left;
  m_overScan[2] = bottom;
  m_overScan[3] = right;
  if (!m_basicVideo) return S_OK;
  LONG width = 0, height = 0;
  if (FAILED(m_basicVideo->GetVideoSize(&width, &height))) return S_OK;
  const LONG w = width - LONG(left) - LONG(right), h = height - LONG(top) - LONG(bottom);
  // The margins must leave some picture: 16 on each side of 720 by 576 leaves 688 by 544 starting
  // at 16, 16, while 360 left and right leave no width and are refused.
  if (w <= 0 || h <= 0) return E_INVALIDARG;
  return m_basicVideo->SetSourcePosition(LONG(left), LONG(top), w, h);
}

HRESULT CSbeSourceGraphEx::GetOverScanSizeEx(UINT* top, UINT* left, UINT* bottom, UINT* right) {
  if (!top || !left || !bottom || !right) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *top = m_overScan[0];
  *left = m_overScan[1];
  *bottom = m_overScan[2];
  *right = m_overScan[3];
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetColorControlRange(LONG, LONG*, LONG*, LONG*, LONG*, LONG*) { return E_NOTIMPL; }
HRESULT CSbeSourceGraphEx::GetColorControlValues(LONG, LONG*, LONG*) { return E_NOTIMPL; }
HRESULT CSbeSourceGraphEx::SetColorControlValues(LONG, LONG, LONG) { return E_NOTIMPL; }

// Renderer kinds 0 and 1 are the ones MakeVideoRenderer maps to the overlay mixer. Without a video
// renderer the answer is 0.
HRESULT CSbeSourceGraphEx::IsOverlay(LONG* overlay) {
  if (!overlay) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *overlay = m_videoRenderer && (m_videoRender == 0 || m_videoRender == 1) ? 1 : 0;
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetColorKey(DWORD*) { return E_NOTIMPL; }

HRESULT CSbeSourceGraphEx::CanKeepAspectRatio(LONG* canKeep) {
  if (!canKeep) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *canKeep = m_videoRenderer ? 1 : 0;
  return S_OK;
}

// The EVR is told at once; with other renderers the flag is just stored for GetKeepAspectRatio.
HRESULT CSbeSourceGraphEx::SetAspectRatioMode(LONG keep) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_keepAspect = keep ? 1 : 0;
  if (m_display)
    return m_display->SetAspectRatioMode(keep ? MFVideoARMode_PreservePicture : MFVideoARMode_None);
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetKeepAspectRatio(LONG* keep) { return ReadUnder(m_lock, keep, m_keepAspect); }

// Stored as 0 or 1 and read back by GetDXVAMode; nothing in the graph is changed.
HRESULT CSbeSourceGraphEx::SetDXVAMode(LONG on) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_dxva = on ? 1 : 0;
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetDXVAMode(LONG* on) { return ReadUnder(m_lock, on, m_dxva); }

// Decoding is in software here.
HRESULT CSbeSourceGraphEx::GetDXVASupportLevel(LONG* level) { return AnswerNo(level); }

// Width, height, aspect x and y, then the frame duration, from the renderer's picture.
HRESULT CSbeSourceGraphEx::GetVideoInfo(BYTE* record) {
  // The caller must provide at least 48 bytes, as the whole record is cleared before its first 24
  // are filled.
  if (!record) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicVideo) return E_FAIL;
  LONG width = 0, height = 0, ax = 0, ay = 0;
  HRESULT hr = m_basicVideo->GetVideoSize(&width, &height);
  if (FAILED(hr)) return hr;
  // The aspect is given as the picture size itself, so 720 by 576 reports 720 to 576.
  ax = width;
  ay = height;
  double frame = 0;
  m_basicVideo->get_AvgTimePerFrame(&frame);
  // Seconds to 100 ns units: 0.04 s at 25 frames a second gives 400,000. If the renderer gives no
  // frame time, the duration stays 0.
  const LONGLONG duration = static_cast<LONGLONG>(frame * kSecond);
  std::memset(record, 0, 48);
  std::memcpy(record, &width, 4);
  std::memcpy(record + 4, &height, 4);
  std::memcpy(record + 8, &ax, 4);
  std::memcpy(record + 12, &ay, 4);
  std::memcpy(record + 16, &duration, 8);
  return S_OK;
}

HRESULT CSbeSourceGraphEx::SetMute(LONG mute) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_basicAudio) return E_POINTER;
  // The volume is saved just on the step from sounding to muted. Without the flag, a second mute
  // would save -10000 and unmuting would bring back silence.
  if (mute && !m_muted) {
    m_basicAudio->get_Volume(&m_mutedVolume);
    m_muted = true;
    return m_basicAudio->put_Volume(-10000);
  }
  if (!mute && m_muted) {
    m_muted = false;
    return m_basicAudio->put_Volume(m_mutedVolume);
  }
  return S_OK;
}

HRESULT CSbeSourceGraphEx::GetMute(LONG* mute) {
  if (!mute) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *mute = m_muted ? 1 : 0;
  return S_OK;
}

// The host's channel (-1 left, 1 right, else both) against the Audio Mixer's code (0, 1, 2).
HRESULT CSbeSourceGraphEx::SetAudioChannel(LONG channel) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Tells "no graph yet" (E_POINTER) from "a graph that plays without the mixer" (E_NOTIMPL).
  if (!m_graph) return E_POINTER;
  if (!m_audioMixer) return E_NOTIMPL;
  HRESULT hr = m_audioMixer->SetChannel(MixerChannelCode(channel));
  // Remembered after the mixer accepted it, and tidied: a value such as 7 is stored as 0, both
  // channels. ConnectAudioMixer applies it again after a rebuild.
  if (SUCCEEDED(hr)) m_audioChannel = channel == -1 || channel == 1 ? channel : 0;
  return hr;
}

HRESULT CSbeSourceGraphEx::GetAudioChannel(LONG* channel) {
  if (!channel) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_graph) return E_POINTER;
  if (!m_audioMixer) return E_NOTIMPL;
  // Starts at the code for both channels, so if the call leaves it unwritten the answer is 0.
  // Codes 0, 1 and 2 come back as -1, 1 and 0, the reverse of MixerChannelCode.
  LONG code = 2;
  HRESULT hr = m_audioMixer->GetChannel(&code);
  *channel = code == 0 ? -1 : code == 1 ? 1 : 0;
  return hr;
}

// ---- Teletext and DVB subtitles: the filters in the playback graph, when the buffer holds their
// streams; without them, E_FAIL as a graph object without the filter answers.

template <class Face>
ComPtr<Face> CSbeSourceGraphEx::TeletextFace() {
  // The lock covers just fetching the interface. The reference returned keeps the filter alive, so
  // the call made on it runs without the lock even if the graph is released meanwhile.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_teletext ? m_teletext.As<Face>() : ComPtr<Face>();
}

namespace {

// Whether `filter` is there, as a yes-or-no answer.
HRESULT AnswerPresent(const ComPtr<IBaseFilter>& filter, LONG* answer) {
  if (!answer) return E_POINTER;
  *answer = filter ? 1 : 0;
  return S_OK;
}

// Makes the call when the interface is there and answers E_FAIL when it is null, so callers need
// no check of their own.
template <class Face, class Call>
HRESULT OnFace(const ComPtr<Face>& face, Call call) {
  return face ? call(face.Get()) : E_FAIL;
}

}  // namespace

HRESULT CSbeSourceGraphEx::IsSupportTeletext(LONG* supported) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return AnswerPresent(m_teletext, supported);
}

// Gives the same answer as IsSupportTeletext, because a teletext filter in the graph is one that
// draws.
HRESULT CSbeSourceGraphEx::IsTeletextEnable(LONG* enabled) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return AnswerPresent(m_teletext, enabled);
}

// Teletext is drawn whenever the filter is in the graph.
HRESULT CSbeSourceGraphEx::EnableTeletext(LONG) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_teletext ? S_OK : E_FAIL;
}

HRESULT CSbeSourceGraphEx::PassTeletextValues(LONG value1, LONG value2, LONG value3) {
  return OnFace(TeletextFace<ITeletextFilter>(), [&](ITeletextFilter* f) { return f->SetPage(value1, value2, value3); });
}

// The single value goes to the filter's Enable; the three-value form above sets the page.
HRESULT CSbeSourceGraphEx::PassTeletextValue(LONG value) {
  return OnFace(TeletextFace<ITeletextFilter>(), [&](ITeletextFilter* f) { return f->Enable(value); });
}

// Makes one forwarding method for each entry of the shared method list. The list gives the slot's
// name, the filter interface and its method, and the parameters both as declared and as passed on,
// so the methods follow the list when it changes.
#define SSG_TELETEXT_PAGE_SLOT(Slot, Control, Filter, Method, params, args) \
  HRESULT CSbeSourceGraphEx::Slot params {                                  \
    return OnFace(TeletextFace<Filter>(), [&](Filter* f) { return f->Method args; }); \
  }
CORVEXA_TELETEXT_PAGE_METHODS(SSG_TELETEXT_PAGE_SLOT)
#undef SSG_TELETEXT_PAGE_SLOT

// The graph objects pass a country's character set through slot 11 (SetTeletextCurrentLanguage).
HRESULT CSbeSourceGraphEx::SetTeletextCurrentCountry(LPCWSTR) { return E_NOTIMPL; }

HRESULT CSbeSourceGraphEx::IsSubtitleSupported(LONG* supported) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return AnswerPresent(m_subtitles, supported);
}

// Unlike the teletext calls, this one holds the lock while the filter works.
HRESULT CSbeSourceGraphEx::EnableSubtitle(LONG enable) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return OnFace(m_subtitles.As<IDVBSubtitleFilter>(), [&](IDVBSubtitleFilter* f) { return f->Enable(enable); });
}

HRESULT CSbeSourceGraphEx::IsSubtitleEnable(LONG* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return OnFace(m_subtitles.As<IDVBSubtitleFilter>(), [&](IDVBSubtitleFilter* f) { return f->GetEnable(enabled); });
}

// The page ids and type choose one subtitle service in the stream; they are passed on unchanged
// and not kept, so a rebuilt graph needs them again.
HRESULT CSbeSourceGraphEx::SetSubtitlePage(WORD compositionPageId, WORD ancillaryPageId, BYTE subtitlingType) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return OnFace(m_subtitles.As<IDVBSubtitleFilter>(), [&](IDVBSubtitleFilter* f) {
    return f->SetPage(compositionPageId, ancillaryPageId, subtitlingType);
  });
}

// ---- Interfaces whose filters the playback graph does not hold: E_FAIL, as a graph object
// without the filter answers. The availability questions answer "no".

HRESULT CSbeSourceGraphEx::IsClosedCaptionSupported(LONG* supported) { return AnswerNo(supported); }
// These three fail with E_POINTER on null and otherwise store 0 and succeed, so a host can ask
// before it uses the interface.
HRESULT CSbeSourceGraphEx::IsClosedCaptionEnable(LONG* enabled) { return AnswerNo(enabled); }
HRESULT CSbeSourceGraphEx::IsOSDAvailable(LONG* available) { return AnswerNo(available); }
HRESULT CSbeSourceGraphEx::IsAudioEffectSupported(LONG* supported) { return AnswerNo(supported); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Defines a method that ignores its arguments and answers E_FAIL. The unused-parameter warning is
// off around the uses because the shared slot lists may name their parameters.
#define SSG_ABSENT(name, params) \
  HRESULT CSbeSourceGraphEx::name params { return AbsentFilter(#name); }
SSG_ABSENT(EnableClosedCaption, (LONG))
SSG_ABSENT(SetCCFileName, (const char*, LONG, LONG))
SSG_ABSENT(GetCCFileName, (char*, LONG, LONG*, LONG*))
SSG_ABSENT(SetCCDumpState, (LONG))
SSG_ABSENT(GetCCDumpState, (LONG*))
SSG_ABSENT(GetCCDumpInfo, (void*))
CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS(SSG_ABSENT)
CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS(SSG_ABSENT)
SSG_ABSENT(GetOsdItemCount, (LONG_PTR))
SSG_ABSENT(GetOsdItemPos, (LONG_PTR, LONG_PTR))
SSG_ABSENT(InsertOsdItem, (LONG_PTR, LONG_PTR, LONG_PTR))
SSG_ABSENT(AppendOsdItem, (LONG_PTR, LONG_PTR))
SSG_ABSENT(OsdItemOp5, (LONG_PTR, LONG_PTR))
SSG_ABSENT(UpdateOsdItem, (LONG_PTR, LONG_PTR, LONG_PTR))
SSG_ABSENT(ShowOsdItem, (LONG_PTR, LONG_PTR))
SSG_ABSENT(OsdItemOp8, (LONG_PTR, LONG_PTR))
SSG_ABSENT(SetOsdDesignSize, (LONG_PTR, LONG_PTR))
SSG_ABSENT(GetOsdDesignSize, (LONG_PTR, LONG_PTR))
SSG_ABSENT(ClearOsdItem, (LONG_PTR))
SSG_ABSENT(ClearAllOsdItem, ())
SSG_ABSENT(GetFrequencyStrength, (LONG*, LONG))
SSG_ABSENT(SetSpectrumAnalyzeState, (LONG))
SSG_ABSENT(GetSpectrumAnalyzeState, (LONG*))
SSG_ABSENT(SetEq, (LONG, void*))
SSG_ABSENT(GetEq, (LONG*, void*))
#undef SSG_ABSENT
#pragma GCC diagnostic pop

namespace {

// Ties the class id to its factory function. The table must outlast its registration, so it is
// static; a new entry also needs the count passed to RegisterInProcessClasses raised.
const CFactoryTemplate kPlaybackClasses[] = {
    {u"SbeSourceGraphEx", &CLSID_SbeSourceGraphEx, CSbeSourceGraphEx::CreateInstance, nullptr, nullptr},
};

}  // namespace

// The static local runs the registration once, even when several threads arrive together, and
// later calls get the first result, a failure included.
HRESULT RegisterSbePlaybackClass() {
  static const HRESULT result = RegisterInProcessClasses(kPlaybackClasses, 1);
  return result;
}
