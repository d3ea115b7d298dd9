// Closed captions: the capture's VBI (or caption) pin → VBI Codec (else the CC decoder) → the
// maker caption decoder (else the Line 21 decoder) → the video renderer; the CC Dump while
// recording; IClosedCaptionControl3.
#include <cstring>

#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/line21_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/vmr_interfaces.h"

namespace {

// Borrows one interface of the playback object for a single call. The ComPtr holds the reference
// until the call returns, so the call must not keep the raw pointer. A failed QueryInterface is
// returned as it is, and success with a null pointer becomes E_NOINTERFACE.
template <class I, class Call>
HRESULT OnPlaybackCC(IUnknown* playback, REFIID iid, Call call) {
  ComPtr<I> face;
  HRESULT hr = playback->QueryInterface(iid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  if (!face) return E_NOINTERFACE;
  return call(face.Get());
}

// The 525-line standards that carry line 21.
bool HasLine21(LONG standard) { return standard == 1 || standard == 2 || standard == 4 || standard == 0x200; }

}  // namespace

// ---- building blocks ----

bool AnalogGraphHasRenderer(CMSFilters& filters) {
  // One filled holder is enough. This looks at the filter holders only, not at whether the
  // renderer is connected.
  return !filters.IsOverlayMixerNull() || !filters.IsVMRNull() || !filters.IsEVRNull();
}

// The order decides the renderer when several holders are filled: Overlay Mixer, then EVR, then
// VMR. The VMR call is also the fallback when none of them exists, so callers check
// AnalogGraphHasRenderer first.
HRESULT CATVCtrl::ConnectOverlayStream(IPin* output) {
  if (!m_MSFilters.IsOverlayMixerNull()) return ConnectOverlayMixer(output);
  if (!m_MSFilters.IsEVRNull()) return ConnectEVR(output);
  // A VMR of the preview was made for the picture alone: it takes further streams (captions,
  // teletext pages) once it has inputs for them.
  if (ComPtr<IBaseFilter> vmr = m_MSFilters.GetVMR()) {
    ComPtr<IPin> free;
    // The stream count is raised only when no unconnected input is left, so a VMR that still has a
    // free pin keeps its setup. The VMR-9 interface is tried first and the older one only if that
    // is not offered. Neither result is checked, as ConnectVMR below reports whether the stream
    // got in.
    if (FAILED(GetPinByMediaType(vmr.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &free)) || !free) {
      ComPtr<IVMRFilterConfig9> config9;
      ComPtr<IVMRFilterConfig> config;
      if (SUCCEEDED(vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&config9))) && config9)
        config9->SetNumberOfStreams(4);
      else if (SUCCEEDED(vmr->QueryInterface(IID_IVMRFilterConfig, reinterpret_cast<void**>(&config))) && config)
        config->SetNumberOfStreams(4);
    }
  }
  return ConnectVMR(output, TRUE);
}

// Puts the codec behind the VBI pin and hands back its unconnected teletext and caption outputs. A
// null teletext or caption means that pin is not wanted. At least one must be asked for, since the
// result starts as E_FAIL and only a lookup changes it.
HRESULT CATVCtrl::ConnectVBICodec(IPin* vbi, IPin** teletext, IPin** caption, IPin** secondCaption) {
  if (!vbi) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateVBICodec())) return E_FAIL;
  ComPtr<IBaseFilter> codec = m_MSFilters.GetVBICodec();
  // The filter joins the graph before its pins are touched, because ConnectDirect works only
  // between filters of the same graph.
  m_pGraphBuilder->AddFilter(codec.Get(), m_MSFilters.GetVBICodecName());
  ComPtr<IPin> input;
  if (FAILED(GetPin(codec.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(vbi, input.Get(), nullptr))) {
    // Undoing both the graph entry and the holder leaves the VBI pin unconnected, so RenderCC can
    // offer the same pin to the CC decoder instead.
    m_pGraphBuilder->RemoveFilter(codec.Get());
    m_MSFilters.ReleaseVBICodec();
    return E_FAIL;
  }
  HRESULT hr = E_FAIL;
  if (teletext) {
    hr = GetPinByMediaType(codec.Get(), PINDIR_OUTPUT, &KSDATAFORMAT_TYPE_VBI, &KSDATAFORMAT_SUBTYPE_TELETEXT, TRUE,
                           teletext);
    if (FAILED(hr)) return hr;
  }
  if (caption) {
    hr = GetPinByMediaType(codec.Get(), PINDIR_OUTPUT, &MEDIATYPE_AUXLine21Data, &MEDIASUBTYPE_Line21_BytePair, TRUE,
                           caption);
    if (FAILED(hr)) return hr;
  }
  // The second caption pin is looked up by the caller once the first is connected (the same
  // rule would give the same pin now).
  if (secondCaption) *secondCaption = nullptr;
  return hr;
}

namespace {

// Whether the holder's filter is in this graph, not one left from an earlier graph.
bool GraphHolds(IFilterGraph* graph, IBaseFilter* filter) {
  // Compares interface pointers one by one. A null graph gives false, and so does a null filter,
  // because the loop only looks at non-null entries.
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(&filters)) || !filters) return false;
  ComPtr<IBaseFilter> each;
  while (filters->Next(1, &each, nullptr) == S_OK && each) {
    if (each.Get() == filter) return true;
    each.Reset();
  }
  return false;
}

// Asks for an unconnected pin, so the answer depends on when it is called: once the first caption
// pin is wired, the same query moves on to the next one.
HRESULT NextFreeCaptionPin(IBaseFilter* codec, IPin** pin) {
  return CBaseGraph::GetPinByMediaType(codec, PINDIR_OUTPUT, &MEDIATYPE_AUXLine21Data, &MEDIASUBTYPE_Line21_BytePair,
                                       TRUE, pin);
}

}  // namespace

// The usual wiring: captions go into the decoder's input pin 0 and no output is offered to the AVI
// Mux.
HRESULT CATVCtrl::ConnectCCDecoder(IPin* caption, IPin** out, BOOL dump) {
  return ConnectCCDecoderAt(caption, out, dump, 0, false);
}

HRESULT CATVCtrl::ConnectCCDecoderToMux(IPin* caption, IPin** out, BOOL dump) {
  return ConnectCCDecoderAt(caption, out, dump, 1, true);
}

// Only the caption input connection is mandatory; dump and mux are extras whose failures are
// ignored. Each step takes the first output still unconnected, so the order of the blocks decides
// who gets which pin. With dump set and a mux in the graph, the first output feeds the dump, the
// second the mux, and the third goes to the caller. An output whose connection failed stays free
// for the next step.
HRESULT CATVCtrl::ConnectCCDecoderAt(IPin* caption, IPin** out, BOOL dump, int inputIndex, bool toMux) {
  if (!caption || !out) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateCCDecoder())) return E_FAIL;
  ComPtr<IBaseFilter> decoder = m_MSFilters.GetCCDecoder();
  m_pGraphBuilder->AddFilter(decoder.Get(), m_MSFilters.GetCCDecoderName());
  ComPtr<IPin> input;
  if (FAILED(GetPin(decoder.Get(), PINDIR_INPUT, inputIndex, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(caption, input.Get(), nullptr))) {
    m_pGraphBuilder->RemoveFilter(decoder.Get());
    m_MSFilters.ReleaseCCDecoder();
    return E_FAIL;
  }
  ComPtr<IPin> free;
  // A free output is looked for before the dump filter is created, so no dump is made when the
  // decoder has nothing to feed it.
  if (dump && SUCCEEDED(GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &free)) && free &&
      SUCCEEDED(m_ZelkFilters.CreateCCDump())) {
    ComPtr<IBaseFilter> ccDump = m_ZelkFilters.GetCCDump();
    m_pGraphBuilder->AddFilter(ccDump.Get(), CCorvexaFilters::GetCCDumpName());
    ComPtr<IPin> dumpIn;
    if (SUCCEEDED(GetPin(ccDump.Get(), PINDIR_INPUT, 0, &dumpIn)) && dumpIn)
      m_pGraphBuilder->ConnectDirect(free.Get(), dumpIn.Get(), nullptr);
    // The dump starts in state 0, and SetCCDumpState changes it later.
    m_ZelkFilters.SetCCDumpState(0);
  }
  ComPtr<IBaseFilter> mux;
  if (toMux) mux = m_MSFilters.GetAVIMux();
  if (mux && GraphHolds(m_pGraphBuilder.Get(), mux.Get())) {
    ComPtr<IPin> next, muxIn;
    if (SUCCEEDED(GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &next)) && next &&
        SUCCEEDED(GetPinByMediaType(mux.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &muxIn)) && muxIn)
      m_pGraphBuilder->ConnectDirect(next.Get(), muxIn.Get(), nullptr);
  }
  // Fails when the steps above used up the outputs, even though the decoder itself is connected.
  // The filters then stay in the graph until RemoveCCFilters takes them out.
  return GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, out);
}

// Gives the dump a caption pin of its own, for the VBI Codec path. Unlike the dump step in
// ConnectCCDecoderAt, a failed connection here is an error and is rolled back.
HRESULT CATVCtrl::ConnectCCDump(IPin* caption) {
  if (!caption) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_ZelkFilters.CreateCCDump())) return E_FAIL;
  ComPtr<IBaseFilter> ccDump = m_ZelkFilters.GetCCDump();
  m_pGraphBuilder->AddFilter(ccDump.Get(), CCorvexaFilters::GetCCDumpName());
  ComPtr<IPin> input;
  if (FAILED(GetPin(ccDump.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(caption, input.Get(), nullptr))) {
    m_pGraphBuilder->RemoveFilter(ccDump.Get());
    m_ZelkFilters.ReleaseCCDump();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CATVCtrl::ConnectLine21Decoder(IPin* caption, IPin** teePin) {
  if (!caption) return E_POINTER;
  if (!AnalogGraphHasRenderer(m_MSFilters) || !m_pGraphBuilder) return E_FAIL;
  // This is the pin the decoders are fed from. It stays the caption pin unless a tee is wired in,
  // so a tee that cannot be created, added or connected does not stop the captions.
  ComPtr<IPin> source = caption;
  ComPtr<IBaseFilter> tee;
  if (teePin) {
    HRESULT hr = CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&tee));
    if (FAILED(hr)) LogMessage(0, "[DTV][ConnectLine21Decoder][ERROR]: Create InfTee Filter fail, 0x%X", hr);
    if (tee && FAILED(hr = m_pGraphBuilder->AddFilter(tee.Get(), u"CC InfTee Filter"))) {
      LogMessage(0, "[DTV][ConnectLine21Decoder][ERROR]: Add InfTee Filter to graph fail, 0x%X", hr);
      tee.Reset();
    }
    ComPtr<IPin> teeIn;
    if (tee && (FAILED(GetPinByMediaType(tee.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &teeIn)) || !teeIn ||
                FAILED(m_pGraphBuilder->ConnectDirect(caption, teeIn.Get(), nullptr)))) {
      m_pGraphBuilder->RemoveFilter(tee.Get());
      tee.Reset();
    }
    if (tee) {
      source.Reset();
      HRESULT found = GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &source);
      if (FAILED(found)) return found;
    }
  }
  // Joins source, decoder and renderer, and is used for both decoders. It does not clean up after
  // a failure halfway: the caller removes the decoder, which also disconnects its pins and frees
  // the source for the next attempt.
  auto toRenderer = [&](IBaseFilter* decoder) -> HRESULT {
    ComPtr<IPin> input, output;
    if (FAILED(GetPin(decoder, PINDIR_INPUT, 0, &input)) || !input ||
        FAILED(m_pGraphBuilder->ConnectDirect(source.Get(), input.Get(), nullptr)))
      return E_FAIL;
    if (FAILED(GetPinByMediaType(decoder, PINDIR_OUTPUT, nullptr, nullptr, TRUE, &output)) || !output) return E_FAIL;
    return ConnectOverlayStream(output.Get());
  };
  HRESULT hr = E_FAIL;
  if (SUCCEEDED(m_ZelkFilters.CreateDTVCCDecoder())) {
    m_MSFilters.ReleaseLine21Decoder();
    ComPtr<IBaseFilter> decoder = m_ZelkFilters.GetDTVCCDecoder();
    m_pGraphBuilder->AddFilter(decoder.Get(), CCorvexaFilters::GetDTVCCDecoderName());
    // The decoder joins the path with captions off. EnableClosedCaption sets 1, 1 once the whole
    // path stands.
    m_ZelkFilters.SetDTVCCDecoderProperty(0, 0);
    hr = toRenderer(decoder.Get());
    if (FAILED(hr)) {
      m_pGraphBuilder->RemoveFilter(decoder.Get());
      m_ZelkFilters.ReleaseDTVCCDecoder();
    }
  }
  if (FAILED(hr)) {
    // The argument follows the renderer: 0 with the Overlay Mixer, 1 with EVR or VMR.
    hr = m_MSFilters.CreateLine21Decoder(m_MSFilters.IsOverlayMixerNull() ? 1 : 0);
    if (SUCCEEDED(hr)) {
      ComPtr<IBaseFilter> decoder = m_MSFilters.GetLine21Decoder();
      m_pGraphBuilder->AddFilter(decoder.Get(), m_MSFilters.GetLine21DecoderName());
      hr = toRenderer(decoder.Get());
      // Starts hidden like the maker decoder, until EnableClosedCaption switches the service on.
      m_MSFilters.SetLine21ServiceState(FALSE);
      if (FAILED(hr)) {
        m_pGraphBuilder->RemoveFilter(decoder.Get());
        m_MSFilters.ReleaseLine21Decoder();
      } else if (tee && teePin) {
        // The tee's first output already feeds the decoder, so this lookup finds the next free one
        // for the caller.
        GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, teePin);
      }
    }
  }
  return hr;
}

// Takes the caption filters out of the graph and empties their holders. Each filter leaves the
// graph before its holder is released, because the holder supplies the pointer to remove. Filters
// that were never created are skipped, so this also suits a half-built path.
void CATVCtrl::RemoveCCFilters() {
  auto remove = [&](ComPtr<IBaseFilter> filter) {
    if (filter && m_pGraphBuilder) m_pGraphBuilder->RemoveFilter(filter.Get());
  };
  remove(m_MSFilters.GetCCDecoder());
  m_MSFilters.ReleaseCCDecoder();
  remove(m_MSFilters.GetVBICodec());
  m_MSFilters.ReleaseVBICodec();
  remove(m_MSFilters.GetLine21Decoder());
  m_MSFilters.ReleaseLine21Decoder();
  remove(m_ZelkFilters.GetDTVCCDecoder());
  m_ZelkFilters.ReleaseDTVCCDecoder();
  remove(m_ZelkFilters.GetCCDump());
  m_ZelkFilters.ReleaseCCDump();
}

// Builds the caption path on the existing capture graph. It neither stops the graph nor removes
// filters after an error; EnableClosedCaption does both around it.
HRESULT CATVCtrl::RenderCC() {
  LogMessage(1, "[ATV][RenderCC][ENTRY]");
  if (!AnalogGraphHasRenderer(m_MSFilters) || !m_spCaptureBuilder || !m_spCaptureFilter) return E_FAIL;
  ComPtr<IPin> pin;
  // TRUE limits the search to unconnected pins, so a pin already in use is passed over. The CC
  // category is searched only when no VBI pin is found.
  m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, TRUE, 0, &pin);
  if (!pin) m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, &pin);
  if (!pin) return E_FAIL;
  const BOOL dump = m_nGraphMode == kAnalogModeRecord;
  ComPtr<IPin> caption, second;
  const bool viaCodec = SUCCEEDED(ConnectVBICodec(pin.Get(), nullptr, &caption, &second));
  HRESULT hr = S_OK;
  if (!viaCodec) {
    // Drops any pin left from the codec attempt before the CC decoder path fills it again.
    caption.Reset();
    hr = m_nCardModelId == 502 ? ConnectCCDecoderToMux(pin.Get(), &caption, dump)
                               : ConnectCCDecoder(pin.Get(), &caption, dump);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][RenderCC][ERROR]: Connect CC Decoder fail, 0x%X", hr);
      return hr;
    }
  }
  // The decoder takes the first caption pin; the dump, while recording, the next free one,
  // looked up only now so the two are never the same pin.
  hr = ConnectLine21Decoder(caption.Get(), nullptr);
  // The error is logged but not returned yet, so a recording still gets its dump below. The caller
  // sees the failure at the end.
  if (FAILED(hr)) LogMessage(0, "[ATV][RenderCC][ERROR]: Connect Line 21 Decoder fail, 0x%X", hr);
  // Only the codec path needs this step. On the other path ConnectCCDecoderAt has already hung the
  // dump on one of the decoder's own outputs.
  if (viaCodec && dump) {
    ComPtr<IBaseFilter> codec = m_MSFilters.GetVBICodec();
    if (codec && SUCCEEDED(NextFreeCaptionPin(codec.Get(), &second)) && second) ConnectCCDump(second.Get());
  }
  return hr;
}

// ---- IClosedCaptionControl3 ----

namespace {

// Captions shown or hidden on whichever decoder the path has.
HRESULT CaptionsOn(CMSFilters& ms, CCorvexaFilters& maker, bool on) {
  if (!ms.IsLine21DecoderNull()) return ms.SetLine21ServiceState(on ? TRUE : FALSE);
  if (!maker.IsDTVCCDecoderNull()) return on ? maker.SetDTVCCDecoderProperty(1, 1) : maker.SetDTVCCDecoderProperty(0, 0);
  return E_FAIL;
}

}  // namespace

HRESULT CATVCtrl::IsClosedCaptionSupported(LONG* supported) {
  if (!supported) return E_POINTER;
  *supported = 0;
  if (m_nGraphMode == kAnalogModeNone) return S_OK;
  if ((!m_MSFilters.IsCCDecoderNull() && !m_MSFilters.IsLine21DecoderNull()) || !m_ZelkFilters.IsDTVCCDecoderNull()) {
    *supported = 1;
    return S_OK;
  }
  LONG standard = 0;
  // A failed read counts as standard 0, which HasLine21 rejects, so the answer becomes "not
  // supported" rather than an error.
  if (FAILED(GetDecoderTVFormat(&standard))) standard = 0;
  OAFilterState state = State_Stopped;
  // INFINITE waits for a pending state change to finish. Outside preview the graph must be
  // stopped: standard 2 gives 1 in a stopped record graph and 0 in a running one, while a preview
  // graph gives 1 in either state. Without media control the state counts as stopped.
  if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
  *supported = HasLine21(standard) && (state == State_Stopped || m_nGraphMode == kAnalogModePreview) ? 1 : 0;
  return S_OK;
}

// While the playback object exists, it answers, and the pointer is passed on before the null check
// here. Otherwise the decoder in the path is asked, and with no decoder the answer is 0 with S_OK.
HRESULT CATVCtrl::IsClosedCaptionEnable(LONG* enabled) {
  if (m_spTimeshiftPlayback)
    return OnPlaybackCC<IClosedCaptionControl>(m_spTimeshiftPlayback.Get(), IID_IClosedCaptionControl,
                                               [&](IClosedCaptionControl* c) { return c->IsClosedCaptionEnable(enabled); });
  if (!enabled) return E_POINTER;
  *enabled = 0;
  if (!m_MSFilters.IsLine21DecoderNull()) {
    BOOL on = FALSE;
    m_MSFilters.GetLine21State(&on, nullptr, nullptr);
    *enabled = on ? 1 : 0;
  } else if (!m_ZelkFilters.IsDTVCCDecoderNull()) {
    LONG mode = 0, service = 0;
    // Both values start at 0, so a failed read reports captions as off.
    m_ZelkFilters.GetDTVCCDecoderProperty(&mode, &service);
    *enabled = mode != 0 ? 1 : 0;
  }
  return S_OK;
}

// Switching on reuses decoders that are already there and builds the path only when needed.
// Switching off hides the captions first, then removes the filters unless a graph other than the
// preview is running.
HRESULT CATVCtrl::EnableClosedCaption(LONG on) {
  OAFilterState state = State_Stopped;
  if (on) {
    if (!m_MSFilters.IsCCDecoderNull() && !m_MSFilters.IsLine21DecoderNull()) {
      m_MSFilters.SetLine21ServiceState(TRUE);
      return S_OK;
    }
    if (!m_ZelkFilters.IsDTVCCDecoderNull()) return m_ZelkFilters.SetDTVCCDecoderProperty(1, 1);
    LONG supported = 0;
    if (FAILED(IsClosedCaptionSupported(&supported)) || !supported) return E_FAIL;
    if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
    // Filters normally refuse new pin connections unless stopped, so a running preview is stopped
    // for the rebuild. A running graph in another mode does not get this far, because
    // IsClosedCaptionSupported has refused it.
    const bool restart = m_nGraphMode == kAnalogModePreview && state == State_Running;
    if (restart) Stop();
    HRESULT hr = RenderCC();
    if (FAILED(hr))
      RemoveCCFilters();
    else
      CaptionsOn(m_MSFilters, m_ZelkFilters, true);
    // The preview restarts whether or not the captions could be built, so a caption failure does
    // not leave it stopped. The caller still gets the error.
    if (restart) Run();
    return hr;
  }
  CaptionsOn(m_MSFilters, m_ZelkFilters, false);
  if (!m_ZelkFilters.IsCCDumpNull()) m_ZelkFilters.SetCCDumpState(0);
  if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
  // Removing filters would mean stopping the graph and interrupting a recording, so here the
  // captions are only hidden and the dump set to state 0.
  if (state == State_Running && m_nGraphMode != kAnalogModePreview) return S_OK;
  if (state == State_Running) {
    Stop();
    RemoveCCFilters();
    Run();
  } else {
    RemoveCCFilters();
  }
  return S_OK;
}

// The CC Dump and service slots: the playback object's while it exists.
#define ATV_CC_FORWARD(Interface, call)                                                                    \
  if (m_spTimeshiftPlayback)                                                                               \
    return OnPlaybackCC<Interface>(m_spTimeshiftPlayback.Get(), IID_##Interface,                           \
                                   [&](Interface* c) { return c->call; });

// The forwarding macro returns from the method while the playback object exists, so the lines
// after it deal with this graph's own dump only. A missing dump filter is reported as E_POINTER,
// here and in the other dump methods.
HRESULT CATVCtrl::SetCCFileName(const char* name, LONG value1, LONG value2) {
  ATV_CC_FORWARD(IClosedCaptionControl, SetCCFileName(name, value1, value2))
  if (m_ZelkFilters.IsCCDumpNull()) return E_POINTER;
  return m_ZelkFilters.SetCCFileName(name, value1, value2);
}

HRESULT CATVCtrl::GetCCFileName(char* buffer, LONG size, LONG* value1, LONG* value2) {
  ATV_CC_FORWARD(IClosedCaptionControl, GetCCFileName(buffer, size, value1, value2))
  if (m_ZelkFilters.IsCCDumpNull() || !buffer || !value1 || !value2 || size <= 0) return E_POINTER;
  char name[260] = {};
  HRESULT hr = m_ZelkFilters.GetCCFileName(name, sizeof name, value1, value2);
  name[259] = 0;
  // Never copies more than the 260-byte local name holds, even if the caller's buffer is larger.
  // With size 10, strncpy writes 10 bytes and the last becomes the terminator, leaving 9
  // characters. With size 1 only the terminator remains.
  const size_t room = static_cast<size_t>(size < 260 ? size : 260);
  std::strncpy(buffer, name, room);
  buffer[room - 1] = 0;
  return hr;
}

HRESULT CATVCtrl::SetCCDumpState(LONG state) {
  ATV_CC_FORWARD(IClosedCaptionControl, SetCCDumpState(state))
  if (m_ZelkFilters.IsCCDumpNull()) return E_POINTER;
  return m_ZelkFilters.SetCCDumpState(state);
}

HRESULT CATVCtrl::GetCCDumpState(LONG* state) {
  ATV_CC_FORWARD(IClosedCaptionControl, GetCCDumpState(state))
  if (m_ZelkFilters.IsCCDumpNull()) return E_POINTER;
  return m_ZelkFilters.CCDumpMethod6(state);
}

HRESULT CATVCtrl::GetCCDumpInfo(void* info) {
  ATV_CC_FORWARD(IClosedCaptionControl, GetCCDumpInfo(info))
  if (m_ZelkFilters.IsCCDumpNull() || !info) return E_POINTER;
  // The interface passes an untyped pointer without a size, and it is filled as LONGs. The caller
  // must supply a block large enough and aligned for them.
  return m_ZelkFilters.CCDumpMethod4(static_cast<LONG*>(info));
}

HRESULT CATVCtrl::SetCCFileNameW(LPCWSTR name, LONG value1, LONG value2) {
  ATV_CC_FORWARD(IClosedCaptionControl2, SetCCFileNameW(name, value1, value2))
  if (m_ZelkFilters.IsCCDumpNull()) return E_POINTER;
  return m_ZelkFilters.SetCCFileNameW(name, value1, value2);
}

HRESULT CATVCtrl::GetCCFileNameW(WCHAR* buffer, LONG count, LONG* value1, LONG* value2) {
  ATV_CC_FORWARD(IClosedCaptionControl2, GetCCFileNameW(buffer, count, value1, value2))
  if (m_ZelkFilters.IsCCDumpNull() || !buffer || count <= 0) return E_POINTER;
  WCHAR name[260] = {};
  HRESULT hr = m_ZelkFilters.GetCCFileNameW(name, 260, value1, value2);
  name[259] = 0;
  // The count is in WCHARs, not bytes. With count 5 and a name of 6 characters, the loop copies 4
  // and the terminator goes to index 4. Shorter names end the loop early, and the rest of the
  // buffer is not touched.
  const LONG room = count < 260 ? count : 260;
  LONG i = 0;
  for (; i < room - 1 && name[i]; ++i) buffer[i] = name[i];
  buffer[i] = 0;
  return hr;
}

HRESULT CATVCtrl::SetCCSeviceType(LONG service) {
  ATV_CC_FORWARD(IClosedCaptionControl3, SetCCSeviceType(service))
  if (!m_MSFilters.IsLine21DecoderNull()) return m_MSFilters.SetLine21CurrentService(service);
  if (!m_ZelkFilters.IsDTVCCDecoderNull()) {
    LONG mode = 0, current = 0;
    m_ZelkFilters.GetDTVCCDecoderProperty(&mode, &current);
    // Writing the service also sets the mode to 1, so it is done only when captions are already
    // on; otherwise choosing a service would show them. With mode 0 the choice is dropped and the
    // result is still S_OK.
    if (mode != 0) m_ZelkFilters.SetDTVCCDecoderProperty(1, service);
  }
  return S_OK;
}

HRESULT CATVCtrl::GetCCSeviceType(LONG* service) {
  ATV_CC_FORWARD(IClosedCaptionControl3, GetCCSeviceType(service))
  if (!m_MSFilters.IsLine21DecoderNull()) {
    int32_t current = 0;
    if (FAILED(m_MSFilters.GetLine21CurrentService(&current))) return E_FAIL;
    if (service) *service = current;
    return S_OK;
  }
  if (!m_ZelkFilters.IsDTVCCDecoderNull()) {
    LONG mode = 0, current = 0;
    HRESULT hr = m_ZelkFilters.GetDTVCCDecoderProperty(&mode, &current);
    // The service is written only when the mode is 1. With captions off, the caller's variable
    // keeps its earlier value, so the caller should initialise it.
    if (mode == 1 && service) *service = current;
    return hr;
  }
  return E_FAIL;
}

#undef ATV_CC_FORWARD

// These last six slots answer E_NOTIMPL even while the playback object exists; they are not
// forwarded to it.
HRESULT CATVCtrl::SetDTVCCSeviceType(LONG) { return E_NOTIMPL; }
HRESULT CATVCtrl::GetDTVCCSeviceType(LONG*) { return E_NOTIMPL; }
HRESULT CATVCtrl::SetDTVCCAttribute(LONG, LONG) { return E_NOTIMPL; }
HRESULT CATVCtrl::GetDTVCCAttribute(LONG, LONG*) { return E_NOTIMPL; }
HRESULT CATVCtrl::SetCCUsedMode(LONG) { return E_NOTIMPL; }
HRESULT CATVCtrl::GetCCUsedMode(LONG*) { return E_NOTIMPL; }
