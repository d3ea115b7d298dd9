// The decoding chain behind the demultiplexer's outputs, the preview mode on it, and the
// filter-name list.
#include <cstring>
#include <memory>

#include "graph/core/graph_log.h"
#include "interfaces/maker_filter_classes.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/psi/guide/dtv_guide.h"
#include "graph/psi/program_control.h"
#include "interfaces/decoder_interfaces.h"
#include "interfaces/subtitle_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/win32/utf.h"

namespace {

// The DSMCC data filter (no stand-in is registered here yet).
constexpr GUID kDSMCCFilter{0x624148FF, 0xDB61, 0x49F6, {0x84, 0xBC, 0x54, 0x58, 0xAB, 0x90, 0x80, 0xAA}};

// Which catalogue holds a role's filter: the maker's, the stock one, or neither (made by class).
struct Holder {
  // Fills the catalogue's own slot and answers only a result code; the filter itself is read back
  // afterwards through get.
  HRESULT (*create)(CCorvexaFilters&, CMSFilters&);
  ComPtr<IBaseFilter> (*get)(const CCorvexaFilters&, const CMSFilters&);
  // Drops the catalogue's reference only. The graph and m_chain hold their own, which
  // RemoveChainFilter lets go first.
  void (*release)(CCorvexaFilters&, CMSFilters&);
};

// X is pasted into the getter and release names, while create_call is written out with its
// arguments, because the creator's name can differ from the slot's. CreateAudioDecoderNonAC3()
// with AudioDecoder gives GetAudioDecoder and ReleaseAudioDecoder. The lambdas capture nothing, so
// they convert to the plain function pointers of Holder.
#define MAKER_HOLDER(create_call, X)                                                   \
  Holder{[](CCorvexaFilters& z, CMSFilters&) { return z.create_call; },                \
         [](const CCorvexaFilters& z, const CMSFilters&) { return z.Get##X(); },       \
         [](CCorvexaFilters& z, CMSFilters&) { z.Release##X(); }}
// The same for the stock catalogue: CreateVMR(1) with VMR becomes m.CreateVMR(1), m.GetVMR() and
// m.ReleaseVMR().
#define STOCK_HOLDER(create_call, X)                                                   \
  Holder{[](CCorvexaFilters&, CMSFilters& m) { return m.create_call; },                \
         [](const CCorvexaFilters&, const CMSFilters& m) { return m.Get##X(); },       \
         [](CCorvexaFilters&, CMSFilters& m) { m.Release##X(); }}

// One role's recipe: the name it carries in the graph and how its filter is made and let go.
struct ChainRow {
  ChainRole role;
  const char16_t* name;
  const GUID* clsid;  // made by class when no catalogue holds it; null: made by name
  // Left as {} its three pointers are null; CreateChainFilter and ReleaseChainHolder test for that
  // before calling.
  Holder holder;
};

// Indexed directly by the ChainRole value, so a row must stand at its role's position in the enum;
// the role field is not searched. Two pairs of rows share one catalogue slot: the two audio
// decoders, and VMR7 with VMR9. Releasing one role of a pair therefore empties the slot for the
// other as well.
const ChainRow kChain[] = {
    {ChainRole::MakerVideoDecoder, u"Corvexa Video Decoder", &CLSID_CorvexaVideoDecoder,
     MAKER_HOLDER(CreateVideoDecoder(), VideoDecoder)},
    {ChainRole::MakerH264Decoder, u"Corvexa H.264/AVC Decoder", &CLSID_CorvexaH264Decoder,
     MAKER_HOLDER(CreateH264Decoder(), H264Decoder)},
    {ChainRole::MakerAudioDecoder, u"Corvexa Audio Decoder", &CLSID_CorvexaAudioDecoder,
     MAKER_HOLDER(CreateAudioDecoder(), AudioDecoder)},
    // The catalogue keeps both audio decoders in one reference.
    {ChainRole::MakerAudioDecoderNonAC3, u"Corvexa Audio (Non-AC3) Decoder", &CLSID_CorvexaAudioDecoderNonAC3,
     MAKER_HOLDER(CreateAudioDecoderNonAC3(), AudioDecoder)},
    {ChainRole::MakerAACDecoder, u"Corvexa AAC Audio Decoder", &CLSID_CorvexaAACDecoder,
     MAKER_HOLDER(CreateAACDecoder(), AACDecoder)},
    {ChainRole::NamedVideoDecoder, nullptr, nullptr, {}},
    {ChainRole::NamedAudioDecoder, nullptr, nullptr, {}},
    {ChainRole::WaveEffect, u"Corvexa Wave Effect", &CLSID_CorvexaWaveEffect, MAKER_HOLDER(CreateWaveEffect(), WaveEffect)},
    {ChainRole::AudioMixer, u"Corvexa Audio Mixer Filter", &CLSID_CorvexaAudioMixer,
     MAKER_HOLDER(CreateAudioMixer(), AudioMixer)},
    {ChainRole::DSoundRenderer, u"DirectSound Audio Render", &CLSID_DSoundRender,
     STOCK_HOLDER(CreateAudioRenderer(1), AudioRenderer)},
    {ChainRole::NullRenderer, u"Null Renderer", &CLSID_NullRenderer, STOCK_HOLDER(CreateNullRenderer(), NullRenderer)},
    {ChainRole::OverlayMixer, u"Overlay Mixer", &CLSID_OverlayMixer, STOCK_HOLDER(CreateOverlayMixer(), OverlayMixer)},
    {ChainRole::VideoRenderer, u"Video Renderer", &CLSID_VideoRenderer,
     STOCK_HOLDER(CreateVideoRenderer(), VideoRenderer)},
    {ChainRole::VMR7, u"VMR Renderer", &CLSID_VideoMixingRenderer, STOCK_HOLDER(CreateVMR(0), VMR)},
    {ChainRole::VMR9, u"VMR Renderer 9", &CLSID_VideoMixingRenderer9, STOCK_HOLDER(CreateVMR(1), VMR)},
    {ChainRole::EVR, u"Enhance Video Renderer", &CLSID_EnhancedVideoRenderer, STOCK_HOLDER(CreateEVR(), EVR)},
    {ChainRole::Teletext, u"Corvexa Teletext Filter", &CLSID_CorvexaTeletextFilter,
     MAKER_HOLDER(CreateTeletext(), Teletext)},
    {ChainRole::DVBSubtitle, u"Corvexa DVB Subtitle Filter", &CLSID_CorvexaDVBSubtitleFilter, {}},
    {ChainRole::DSMCC, u"Corvexa DSMCC Filter", &kDSMCCFilter, {}},
    // The exception-event counter is the catalogue's second Stream Count.
    {ChainRole::StreamCount, u"Corvexa Stream Count", &CLSID_CorvexaStreamCount,
     MAKER_HOLDER(CreateStreamCount2(), StreamCount2)},
};
#undef MAKER_HOLDER
#undef STOCK_HOLDER
// Catches a missing or surplus row only. Two swapped rows still compile and would create the wrong
// filter for both roles.
static_assert(std::size(kChain) == static_cast<size_t>(ChainRole::Count));

// A null filter and a failed search both end as a null pin, so callers can chain this after
// ChainFilter and test just the result.
ComPtr<IPin> FreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPinByMediaType(filter, direction, nullptr, nullptr, TRUE, &pin))) return nullptr;
  return pin;
}

// Takes the pin at index 0 of the given direction, with the same null answer on failure as
// FreePin.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPin(filter, direction, 0, &pin))) return nullptr;
  return pin;
}

}  // namespace

// The role must be a real row, not Count, as the index is unchecked. The two Named roles give
// null: their filters enter the graph under the registered name instead.
const char16_t* ChainRoleName(ChainRole role) { return kChain[static_cast<int>(role)].name; }

// Makes the filter of a role without adding it to the graph. The caller owns the returned
// reference; for a catalogue role the catalogue holds another one, which ReleaseChainHolder drops
// later.
HRESULT CDTVBuildGraph::CreateChainFilter(ChainRole role, IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  const ChainRow& row = kChain[static_cast<int>(role)];
  if (row.holder.create) {
    HRESULT hr = row.holder.create(m_ZelkFilters, m_MSFilters);
    if (FAILED(hr)) return hr;
    // The getter returns a counted pointer, and Detach below hands that count to the caller
    // without a further AddRef or Release.
    ComPtr<IBaseFilter> made = row.holder.get(m_ZelkFilters, m_MSFilters);
    if (!made) return E_FAIL;
    *filter = made.Detach();
    return hr;
  }
  // Only the two Named roles have neither holder nor class id; they are made by
  // ConnectVideoDecoderByName and ConnectAudioDecoderByName.
  if (!row.clsid) return REGDB_E_CLASSNOTREG;
  // Reached by rows with a class id and an empty holder: the DVB subtitle and DSMCC filters.
  return CoCreateInstance(*row.clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Does nothing for roles without a catalogue slot, so it can be called for any valid role.
void CDTVBuildGraph::ReleaseChainHolder(ChainRole role) {
  const Holder& holder = kChain[static_cast<int>(role)].holder;
  if (holder.release) holder.release(m_ZelkFilters, m_MSFilters);
}

// Undoes the three holds on a filter: the graph's, the m_chain slot's and the catalogue's. The
// graph comes first because RemoveFilter needs the pointer the slot still keeps. With an empty
// slot the catalogue's reference is still released.
void CDTVBuildGraph::RemoveChainFilter(ChainRole role) {
  ComPtr<IBaseFilter>& filter = m_chain[static_cast<int>(role)];
  if (filter && m_pGraphBuilder) m_pGraphBuilder->RemoveFilter(filter.Get());
  filter.Reset();
  ReleaseChainHolder(role);
}

// The common step of the chain: make the role's filter, add it to the graph, join its first input
// to `in` and hand back its first output. thenConnect allows a second try through the graph
// builder's Connect. keepOnFailure leaves an unconnected filter in the graph and in m_chain
// although the answer is E_FAIL, so ChainFilter(role) can be non-null after a failure.
HRESULT CDTVBuildGraph::InsertFilter(ChainRole role, IPin* in, IPin** out, bool thenConnect, bool keepOnFailure) {
  if (!in || !m_pGraphBuilder) return E_POINTER;
  ComPtr<IBaseFilter>& filter = m_chain[static_cast<int>(role)];
  filter.Reset();
  if (FAILED(CreateChainFilter(role, &filter)) || !filter) {
    filter.Reset();
    return E_FAIL;
  }
  m_pGraphBuilder->AddFilter(filter.Get(), kChain[static_cast<int>(role)].name);
  ComPtr<IPin> input = FirstPin(filter.Get(), PINDIR_INPUT);
  // The null media type lets the two pins agree on a format themselves. Nothing is put between
  // them.
  bool connected = input && m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) == S_OK;
  // Connect may insert further filters, such as converters, to make the formats meet. Roles
  // passing thenConnect as false accept a direct link only.
  if (!connected && input && thenConnect) connected = SUCCEEDED(m_pGraphBuilder->Connect(in, input.Get()));
  if (!connected) {
    if (!keepOnFailure) RemoveChainFilter(role);
    return E_FAIL;
  }
  // Renderers and data filters pass null here, as no output pin is wanted from this call.
  if (!out) return S_OK;
  *out = nullptr;
  // A filter that connected but has no first output gives this failure and still stays in the
  // graph.
  return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

// Uses a registered decoder chosen by name instead of a kChain row, and accepts a direct
// connection only.
HRESULT CDTVBuildGraph::ConnectVideoDecoderByName(LPCWSTR name, IPin* in, IPin** out) {
  if (!in || !out || !name) return E_POINTER;
  // Takes an earlier named decoder out of the graph before the slot is reused; once the slot is
  // overwritten, its pointer is no longer there to remove it with.
  RemoveChainFilter(ChainRole::NamedVideoDecoder);
  ComPtr<IBaseFilter> filter;
  if (FAILED(CBaseGraph::CreateRegisteredFilterByName(name, &filter)) || !filter) return E_FAIL;
  // The slot is filled before connecting so that RemoveChainFilter can find the filter and take it
  // out of the graph if the connection fails.
  m_chain[static_cast<int>(ChainRole::NamedVideoDecoder)] = filter;
  m_pGraphBuilder->AddFilter(filter.Get(), name);
  ComPtr<IPin> input = FirstPin(filter.Get(), PINDIR_INPUT);
  if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) {
    RemoveChainFilter(ChainRole::NamedVideoDecoder);
    return E_FAIL;
  }
  CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
  return S_OK;
}

// The sound counterpart of ConnectVideoDecoderByName. A failure is not the end of the sound chain:
// ConnectDTVStreamOf then goes on with the undecoded pin.
HRESULT CDTVBuildGraph::ConnectAudioDecoderByName(LPCWSTR name, IPin* in, IPin** out) {
  if (!in || !out || !name) return E_POINTER;
  ComPtr<IBaseFilter> filter;
  if (FAILED(CBaseGraph::CreateRegisteredFilterByName(name, &filter)) || !filter) return E_FAIL;
  m_chain[static_cast<int>(ChainRole::NamedAudioDecoder)] = filter;
  m_pGraphBuilder->AddFilter(filter.Get(), name);
  ComPtr<IPin> input = FirstPin(filter.Get(), PINDIR_INPUT);
  if (!input || m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK) {
    RemoveChainFilter(ChainRole::NamedAudioDecoder);
    return E_FAIL;
  }
  CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
  return S_OK;
}

// The DXVA setting follows InsertFilter because the catalogue's decoder is only created there.
HRESULT CDTVBuildGraph::ConnectMPEG2VideoDecoder(IPin* in, IPin** out) {
  if (m_bZelkVideoDecoder) {
    HRESULT hr = InsertFilter(ChainRole::MakerVideoDecoder, in, out, false);
    if (FAILED(hr)) return hr;
    // A decoder without the setting still decodes: the answer is not the chain's concern.
    m_ZelkFilters.SetDecoderDXVAMode(m_bDXVA ? 1 : 0);
    return S_OK;
  }
  return ConnectVideoDecoderByName(m_szVideoDecoderName.c_str(), in, out);
}

// Unlike the MPEG-2 decoder, this one is kept in the graph when its connection fails, because
// keepOnFailure is true.
HRESULT CDTVBuildGraph::ConnectH264VideoDecoder(IPin* in, IPin** out) {
  if (m_bZelkH264Decoder) {
    HRESULT hr = InsertFilter(ChainRole::MakerH264Decoder, in, out, false, true);
    // An empty slot means the filter could not be created. A decoder that exists but did not
    // connect is reported by the result alone.
    if (FAILED(hr) && !ChainFilter(ChainRole::MakerH264Decoder))
      LogMessage(1, "[DTVBuildGraph][ConnectVideoDecoder][ERROR]: Corvexa H264 Video Decoder fail");
    if (SUCCEEDED(hr)) m_ZelkFilters.SetH264DecoderDXVA(m_bCLDXVA ? 1 : 0);
    return hr;
  }
  return ConnectVideoDecoderByName(m_szH264DecoderName.c_str(), in, out);
}

// The two maker roles have separate m_chain slots but one catalogue slot, so the AC3 setting
// decides which decoder that slot holds.
HRESULT CDTVBuildGraph::ConnectAudioDecoder(IPin* in, IPin** out) {
  if (m_bZelkAudioDecoder)
    return InsertFilter(m_bAC3Support ? ChainRole::MakerAudioDecoder : ChainRole::MakerAudioDecoderNonAC3, in, out,
                        false);
  return ConnectAudioDecoderByName(m_szAudioDecoderName.c_str(), in, out);
}

// With the maker's decoder switched off, a fixed registered name is used here, not
// m_szAudioDecoderName.
HRESULT CDTVBuildGraph::ConnectAACDecoder(IPin* in, IPin** out) {
  if (m_bZelkAudioDecoder) return InsertFilter(ChainRole::MakerAACDecoder, in, out, false);
  return ConnectAudioDecoderByName(u"LEAD AAC Decoder", in, out);
}

// Allows converters in between, and keeps the filter in the graph on failure; the caller then
// tries the Audio Mixer on the same pin.
HRESULT CDTVBuildGraph::ConnectWaveEffect(IPin* in, IPin** out) {
  return InsertFilter(ChainRole::WaveEffect, in, out, true, true);
}

HRESULT CDTVBuildGraph::ConnectAudioMixer(IPin* in, IPin** out) {
  return InsertFilter(ChainRole::AudioMixer, in, out, true);
}

// Ends the sound chain. On success `clock` receives a counted reference if the renderer offers a
// reference clock, which ConnectDTVStreamOf then makes the graph's clock.
HRESULT CDTVBuildGraph::ConnectDSoundRenderer(IPin* in, IReferenceClock** clock) {
  HRESULT hr = InsertFilter(ChainRole::DSoundRenderer, in, nullptr, true);
  if (FAILED(hr)) return hr;
  IBaseFilter* renderer = ChainFilter(ChainRole::DSoundRenderer);
  if (clock) renderer->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(clock));
  // Drops the previous renderer's volume interface first, so it is not kept when the new renderer
  // has none.
  m_pBasicAudio.Reset();
  renderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
  return S_OK;
}

// Only a direct connection is tried. After a success the slot is empty, so ChainFilter and
// RemoveChainFilter no longer reach this filter; it leaves with the graph.
HRESULT CDTVBuildGraph::ConnectNullRenderer(IPin* in) {
  HRESULT hr = InsertFilter(ChainRole::NullRenderer, in, nullptr, false);
  // The graph keeps the filter; the holders let go.
  if (SUCCEEDED(hr)) {
    m_chain[static_cast<int>(ChainRole::NullRenderer)].Reset();
    ReleaseChainHolder(ChainRole::NullRenderer);
  }
  return hr;
}

// Both old interfaces go first, so the pair comes from one filter or is null. The filter must not
// be null.
void CDTVBuildGraph::TakeVideoWindowFrom(IBaseFilter* filter) {
  m_pVideoWindow.Reset();
  m_pBasicVideo.Reset();
  filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
  filter->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
}

// Connects a further stream, such as teletext or subtitles, to a renderer already in the chain. It
// needs an input pin that is still free, and a failure leaves the renderer and its other streams
// in place.
HRESULT CDTVBuildGraph::JoinRenderer(ChainRole role, IPin* in) {
  IBaseFilter* renderer = ChainFilter(role);
  ComPtr<IPin> input = FreePin(renderer, PINDIR_INPUT);
  if (!input) return E_FAIL;
  // The Overlay Mixer takes a direct link only; the other renderers may fall back to Connect with
  // filters in between.
  bool connected = m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) == S_OK ||
                   (role != ChainRole::OverlayMixer && SUCCEEDED(m_pGraphBuilder->Connect(in, input.Get())));
  if (!connected) return E_FAIL;
  // The first stream's input is kept, so a caption stream joining later does not replace the
  // picture's pin.
  if (!m_spRendererInput) m_spRendererInput = input;
  return S_OK;
}

// The first call builds the mixer and, where it has an output, the video renderer behind it; later
// calls only add a stream.
HRESULT CDTVBuildGraph::ConnectOverlayMixer(IPin* in) {
  if (!in) return E_POINTER;
  if (ChainFilter(ChainRole::OverlayMixer)) return JoinRenderer(ChainRole::OverlayMixer, in);
  HRESULT hr = InsertFilter(ChainRole::OverlayMixer, in, nullptr, false);
  if (FAILED(hr)) return hr;
  IBaseFilter* mixer = ChainFilter(ChainRole::OverlayMixer);
  m_spRendererInput = FirstPin(mixer, PINDIR_INPUT);
  // With no output pin FirstPin gives null, and InsertFilter answers E_POINTER before creating
  // anything. The result is not needed, as the slot tested below shows whether a renderer exists.
  // The temporary pin lives until the call returns.
  InsertFilter(ChainRole::VideoRenderer, FirstPin(mixer, PINDIR_OUTPUT).Get(), nullptr, true);
  m_bEVRConnected = 1;  // the overlay-in-use flag
  // Here the Overlay Mixer presents by itself (it has no output): then it owns the window.
  TakeVideoWindowFrom(ChainFilter(ChainRole::VideoRenderer) ? ChainFilter(ChainRole::VideoRenderer) : mixer);
  return S_OK;
}

// `vmr9` matters only for the first stream. If a VMR of either version is in the chain the stream
// joins that one, so asking for VMR9 while VMR7 is present still uses VMR7.
HRESULT CDTVBuildGraph::ConnectVMR(IPin* in, BOOL vmr9) {
  if (!in) return E_POINTER;
  m_bEVRConnected = 0;
  ChainRole role = vmr9 ? ChainRole::VMR9 : ChainRole::VMR7;
  // A further stream joins whichever VMR is there.
  for (ChainRole existing : {ChainRole::VMR9, ChainRole::VMR7})
    if (ChainFilter(existing)) return JoinRenderer(existing, in);
  // Built step by step instead of through InsertFilter because the stream count has to be set
  // between creating the VMR and connecting its first pin.
  ComPtr<IBaseFilter>& vmr = m_chain[static_cast<int>(role)];
  HRESULT hr = CreateChainFilter(role, &vmr);
  if (FAILED(hr) || !vmr) {
    vmr.Reset();
    return FAILED(hr) ? hr : E_FAIL;
  }
  m_pGraphBuilder->AddFilter(vmr.Get(), ChainRoleName(role));
  // Four streams give the VMR input pins beyond the picture's, which JoinRenderer uses for
  // teletext and subtitles. The two versions have different configuration interfaces.
  if (vmr9) {
    if (auto config = vmr.As<IVMRFilterConfig9>()) config->SetNumberOfStreams(4);
  } else if (auto config = vmr.As<IVMRFilterConfig>()) {
    config->SetNumberOfStreams(4);
  }
  ComPtr<IPin> input = FreePin(vmr.Get(), PINDIR_INPUT);
  bool connected = input && (m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) == S_OK ||
                             SUCCEEDED(m_pGraphBuilder->Connect(in, input.Get())));
  if (!connected) {
    RemoveChainFilter(role);
    return E_FAIL;
  }
  if (!m_spRendererInput) m_spRendererInput = input;
  TakeVideoWindowFrom(vmr.Get());
  return S_OK;
}

// Same pattern as ConnectVMR with a fixed order: presenter, stream count, adding to the graph,
// connecting, then AttachEVR once an input is connected. A failure in the first two steps is only
// logged; from AddFilter on it undoes the EVR and returns.
HRESULT CDTVBuildGraph::ConnectEVR(IPin* in) {
  LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: ");
  if (!in) return E_POINTER;
  m_bEVRConnected = 0;
  if (ChainFilter(ChainRole::EVR)) return JoinRenderer(ChainRole::EVR, in);
  LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: Create EVR");
  ComPtr<IBaseFilter>& evr = m_chain[static_cast<int>(ChainRole::EVR)];
  HRESULT hr = CreateChainFilter(ChainRole::EVR, &evr);
  if (FAILED(hr) || !evr) {
    evr.Reset();
    return FAILED(hr) ? hr : E_FAIL;
  }
  if (m_b3dPresenter) {
    LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: Enable 3d");
    // A presenter that cannot be made or set up leaves the plain EVR.
    if (auto renderer = evr.As<IMFVideoRenderer>()) {
      hr = m_ZelkFilters.CreateEvr3dPresenter();
      LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: Create EVR Presenter hr = 0x%X", static_cast<unsigned>(hr));
      // The presenter's presence decides, not the result above. A null first argument to
      // InitializeRenderer keeps the EVR's standard mixer.
      if (ComPtr<IMFVideoPresenter> presenter = m_ZelkFilters.GetEvr3dPresenter()) {
        hr = renderer->InitializeRenderer(nullptr, presenter.Get());
        LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: InitializeRenderer Failed hr = 0x%X", static_cast<unsigned>(hr));
      }
    }
  }
  if (auto config = evr.As<IEVRFilterConfig>()) {
    hr = config->SetNumberOfStreams(4);
    LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: SetNumberOfStreams hr = 0x%X", static_cast<unsigned>(hr));
  }
  hr = m_pGraphBuilder->AddFilter(evr.Get(), ChainRoleName(ChainRole::EVR));
  LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: AddFilter EVR hr = 0x%X", static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    // The filter did not enter the graph, so only the slot and the catalogue are cleared;
    // RemoveChainFilter would also ask the graph to remove it.
    evr.Reset();
    ReleaseChainHolder(ChainRole::EVR);
    return hr;
  }
  ComPtr<IPin> input = FreePin(evr.Get(), PINDIR_INPUT);
  if (!input) {
    RemoveChainFilter(ChainRole::EVR);
    return E_FAIL;
  }
  if (!m_hParentWnd) LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: No Video Handle");
  hr = m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr);
  LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: connect to EVR hr = 0x%X", static_cast<unsigned>(hr));
  if (hr != S_OK && FAILED(m_pGraphBuilder->Connect(in, input.Get()))) {
    LogMessage(1, "[CDTVBuildGraph][ConnectEVR][ENTRY]: connect to EVR Fail");
    RemoveChainFilter(ChainRole::EVR);
    return E_FAIL;
  }
  if (!m_spRendererInput) m_spRendererInput = input;
  AttachEVR(evr.Get());
  return S_OK;
}

// Tries the chosen renderer and then its substitutes. Types 0 and 1 go from overlay to VMR9 to
// VMR7, skipping VMR9 before Vista; type 2 goes from VMR7 to VMR9, type 3 from VMR9 to VMR7, and
// type 4 from EVR to VMR9 only. The result is that of the last attempt.
HRESULT CDTVBuildGraph::ConnectVideoRenderBySetting(IPin* in) {
  if (!in) return E_POINTER;
  // Needed because ConnectVMR and ConnectEVR store their input only while this is empty; an old
  // pin would otherwise stay.
  m_spRendererInput.Reset();
  HRESULT hr = S_OK;
  switch (m_nVideoRendererType) {
    case 0:
    case 1:
      if (SUCCEEDED(hr = ConnectOverlayMixer(in))) return hr;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect Overlay Mixer fail, 0x%X", static_cast<unsigned>(hr));
      if (!m_bVistaOrLater) return ConnectVMR(in, FALSE);
      if (SUCCEEDED(hr = ConnectVMR(in, TRUE))) return hr;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect VMR9 fail, 0x%X", static_cast<unsigned>(hr));
      return ConnectVMR(in, FALSE);
    case 2:
      if (SUCCEEDED(hr = ConnectVMR(in, FALSE))) return hr;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect VMR7 fail, 0x%X", static_cast<unsigned>(hr));
      return ConnectVMR(in, TRUE);
    case 3:
      if (SUCCEEDED(hr = ConnectVMR(in, TRUE))) return hr;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect VMR9 fail, 0x%X", static_cast<unsigned>(hr));
      return ConnectVMR(in, FALSE);
    case 4:
      if (SUCCEEDED(hr = ConnectEVR(in))) return hr;
      LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect EVR fail, 0x%X", static_cast<unsigned>(hr));
      if (FAILED(hr = ConnectVMR(in, TRUE)))
        LogMessage(0, "[DTV][ConnectVideoRenderBySetting][ERROR]: Connect VMR9 fail, 0x%X", static_cast<unsigned>(hr));
      return hr;
    // Any other type connects no renderer and still reports success.
    default:
      return S_OK;
  }
}

// Picks the renderer already in the chain. The TRUE in the last line does not force VMR9, as
// ConnectVMR joins an existing VMR7 first.
HRESULT CDTVBuildGraph::ConnectToRenderer(IPin* in) {
  if (ChainFilter(ChainRole::OverlayMixer)) return ConnectOverlayMixer(in);
  if (ChainFilter(ChainRole::EVR)) return ConnectEVR(in);
  return ConnectVMR(in, TRUE);
}

// Places a teletext or subtitle filter between a demultiplexer output and the renderer, whose
// extra input shows its picture. A renderer must already exist, so the video has to be connected
// before this.
HRESULT CDTVBuildGraph::ConnectDataFilter(ChainRole role, IPin* in) {
  if (!in) return E_POINTER;
  if (!ChainFilter(ChainRole::OverlayMixer) && !ChainFilter(ChainRole::VMR9) && !ChainFilter(ChainRole::VMR7) &&
      !ChainFilter(ChainRole::EVR))
    return E_FAIL;
  ComPtr<IPin> out;
  if (FAILED(InsertFilter(role, in, nullptr, false))) return E_FAIL;
  out = FreePin(ChainFilter(role), PINDIR_OUTPUT);
  if (!out) {
    RemoveChainFilter(role);
    return E_FAIL;
  }
  return ConnectToRenderer(out.Get());
}

HRESULT CDTVBuildGraph::ConnectTeletext(IPin* in) { return ConnectDataFilter(ChainRole::Teletext, in); }
HRESULT CDTVBuildGraph::ConnectDVBSubtitle(IPin* in) { return ConnectDataFilter(ChainRole::DVBSubtitle, in); }
// Needs no renderer, since nothing behind this filter is connected.
HRESULT CDTVBuildGraph::ConnectDSMCC(IPin* in) { return InsertFilter(ChainRole::DSMCC, in, nullptr, false); }

// `captionDump` (set by the record mode) is not acted on: the maker's CC Dump here is a recording
// stand-in that writes no file, so a dump joined behind a tee on the caption pin would be a dump
// reported made and never written. Without it the dump slots of IClosedCaptionControl answer
// E_POINTER, which tells the host that no dump exists.
HRESULT CDTVBuildGraph::ConnectDTVStream(IPin* videoPin, IPin* audioPin, BOOL captionDump) {
  static_cast<void>(captionDump);
  return ConnectDTVStreamOf(videoPin, audioPin, m_bAACAudio);
}

// Builds video, then sound, then data services, and sets the clock last. Video comes first because
// the teletext and subtitle filters join its renderer. Either pin may be null, which skips that
// part. Only a video failure returns an error code; a sound or clock failure ends as S_FALSE, and
// a failed data service is only logged.
HRESULT CDTVBuildGraph::ConnectDTVStreamOf(IPin* videoPin, IPin* audioPin, BOOL aacAudio) {
  LogMessage(1, "[CDTVBuildGraph][ConnectDTVStream][ENTRY]: ");
  HRESULT result = S_OK;
  if (videoPin) {
    ComPtr<IPin> decoded;
    HRESULT hr = ConnectVideoDecoderOfKind(m_bH264Video, videoPin, &decoded, "[DTV][ConnectDTVStream]");
    if (FAILED(hr)) return hr;
    m_spVideoDecoderOut = decoded;
    KeepVideoDecoderPins(decoded.Get(), m_bH264Video);
    ComPtr<IPin> current = InsertVideoProcessing(decoded.Get());
    if (FAILED(hr = ConnectVideoRenderBySetting(current.Get()))) {
      LogMessage(0, "[DTV][ConnectDTVStream][ERROR]: Connect Video Render fail, 0x%X", static_cast<unsigned>(hr));
      return hr;
    }
    // Possible only after rendering, when the decoder's output has a partner: the first processing
    // filter, or the renderer or a converter if none was inserted.
    decoded->ConnectedTo(&m_spVideoInput);
    ConnectCaptionPath();
    result = hr;
  }
  // Stays null without sound or without a renderer clock; the graph then chooses its default clock
  // below.
  ComPtr<IReferenceClock> clock;
  if (audioPin) {
    ComPtr<IPin> pin = audioPin;
    ComPtr<IPin> decoded;
    HRESULT hr = aacAudio ? ConnectAACDecoder(pin.Get(), &decoded) : ConnectAudioDecoder(pin.Get(), &decoded);
    if (FAILED(hr))
      LogMessage(0, aacAudio ? "[DTV][ConnectDTVStream][ERROR]: Connect AAC Decoder fail, 0x%X"
                             : "[DTV][ConnectDTVStream][ERROR]: Connect Audio Decoder fail, 0x%X",
                 static_cast<unsigned>(hr));
    // If decoding failed, `pin` is still the demultiplexer's output, and the following steps try
    // to play from there.
    if (SUCCEEDED(hr) && decoded) pin = decoded;
    ComPtr<IPin> effected;
    if (FAILED(hr = ConnectWaveEffect(pin.Get(), &effected))) {
      LogMessage(0, "[DTV][ConnectDTVStream][ERROR]: Connect WavEffect filter fail, 0x%X", static_cast<unsigned>(hr));
      // Without the Wave Effect, the mixer is tried directly on the same pin. If both fail, hr
      // stays a failure and the sound renderer is connected to `pin` unchanged.
      if (FAILED(hr = ConnectAudioMixer(pin.Get(), &effected)))
        LogMessage(0, "[DTV][ConnectDTVStream][ERROR]: Connect audio mixer filter fail, 0x%X", static_cast<unsigned>(hr));
    } else if (effected) {
      // The Wave Effect has no channel choice (its value is a volume in per cent): the Audio Mixer
      // behind it picks the channel. Without it the sound still plays, in stereo.
      ComPtr<IPin> mixed;
      // A failure here leaves hr a success and `effected` at the Wave Effect's output, so that pin
      // goes on to the sound renderer.
      if (SUCCEEDED(ConnectAudioMixer(effected.Get(), &mixed)) && mixed)
        effected = mixed;
      else
        LogMessage(0, "[DTV][ConnectDTVStream][ERROR]: Connect audio mixer filter behind the WavEffect fail");
    }
    if (SUCCEEDED(hr) && effected) pin = effected;
    if (FAILED(hr = ConnectDSoundRenderer(pin.Get(), &clock))) {
      LogMessage(0, "[DTV][ConnectDTVStream][ERROR]: Connect DirectSound fail, 0x%X", static_cast<unsigned>(hr));
      // Gives the sound branch an end when no sound device can be used. hr keeps the DirectSound
      // failure, so the caller still gets S_FALSE.
      ConnectNullRenderer(pin.Get());
      clock.Reset();
    }
    result = hr;
  }
  // Ties a bit of m_nDataServices to the demultiplexer output and the connect method that serve
  // it.
  struct DataService {
    LONG bit;
    DemuxOutput output;
    HRESULT (CDTVBuildGraph::*connect)(IPin*);
    const char* failure;
  };
  // With m_nDataServices at 0x6, teletext and subtitles are connected and DSMCC is skipped.
  static const DataService kServices[] = {
      {0x2, DemuxOutput::Teletext, &CDTVBuildGraph::ConnectTeletext, "[DTV][ConnectDTVStream][ERROR]: Connect Teletext fail"},
      {0x4, DemuxOutput::Subtitle, &CDTVBuildGraph::ConnectDVBSubtitle, "[DTV][ConnectDTVStream][ERROR]: Connect DVB Subtitle fail"},
      {0x8, DemuxOutput::DSMCC, &CDTVBuildGraph::ConnectDSMCC, "[DTV][ConnectDTVStream][ERROR]: Connect DSMCC fail"},
  };
  for (const DataService& service : kServices) {
    if (!(m_nDataServices & service.bit)) continue;
    ComPtr<IPin> pin;
    HRESULT hr = GetDemuxPin(service.output, &pin, nullptr, TRUE);
    if (SUCCEEDED(hr)) hr = (this->*service.connect)(pin.Get());
    if (hr != S_OK) LogMessage(0, "%s", service.failure);
  }
  // Done after the loop, since only then is it known whether the DSMCC filter is in the chain.
  if (ChainFilter(ChainRole::DSMCC)) SetMHEGProgram(m_programs->mapping.PmtPid(), m_programs->mapping.ProgramNumber());
  ComPtr<IMediaFilter> media;
  if (SUCCEEDED(m_pGraphBuilder.QueryInterface(&media))) {
    // If the sound failed, `clock` is null and the default clock is asked for. When that succeeds,
    // `result` keeps the sound's failure and S_FALSE is returned; a failing clock call replaces
    // `result` in either case.
    HRESULT clocked = clock ? media->SetSyncSource(clock.Get()) : m_pGraphBuilder->SetDefaultSyncSource();
    // A working clock must not hide a failed sound chain: the caller learns of it by S_FALSE.
    if (FAILED(clocked) || SUCCEEDED(result)) result = clocked;
  }
  return FAILED(result) ? S_FALSE : S_OK;
}

// Adds the counter filter to the graph without connecting a pin; it reports through the callback.
// `this` is handed over as a plain pointer, so the callback must not outlive this object.
HRESULT CDTVBuildGraph::ConnectExceptionEvent() {
  if (!m_pGraphBuilder) return E_POINTER;
  ComPtr<IBaseFilter>& counter = m_chain[static_cast<int>(ChainRole::StreamCount)];
  HRESULT hr = CreateChainFilter(ChainRole::StreamCount, &counter);
  LogMessage(1, "[DTV][ConnectExceptionEvent][DEBUG]: CreateGraphExceptEvent 0x%0X", static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    counter.Reset();
    return hr;
  }
  hr = m_pGraphBuilder->AddFilter(counter.Get(), ChainRoleName(ChainRole::StreamCount));
  LogMessage(1, "[DTV][ConnectExceptionEvent][DEBUG]: AddFilter 0x%0X", static_cast<unsigned>(hr));
  if (FAILED(hr)) return hr;
  hr = m_ZelkFilters.SetExceptionCallback(&CDTVBuildGraph::ExceptionCallback, this);
  LogMessage(1, "[DTV][ConnectExceptionEvent][DEBUG]: SetExceptionCallback 0x%0X", static_cast<unsigned>(hr));
  return hr;
}

// Rebuilds m_vecFilterNames on each call, so references into the old list become invalid. `count`
// is written only on success.
HRESULT CDTVBuildGraph::GetFilterCount(LONG* count) {
  if (!count || !m_pGraphBuilder) return E_POINTER;
  m_vecFilterNames.clear();
  ComPtr<IEnumFilters> filters;
  HRESULT hr = m_pGraphBuilder->EnumFilters(&filters);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    std::string name;
    if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
      name = Utf16ToUtf8(info.achName);
      // QueryFilterInfo returns the graph pointer with a reference added; without this release the
      // graph would be kept alive.
      if (info.pGraph) info.pGraph->Release();
    }
    // A name keeps its terminator within 128 bytes, cut between characters.
    if (name.size() > 127) {
      // Steps back while the byte at the cut continues a UTF-8 character. If a two-byte character
      // occupies bytes 126 and 127, the cut moves from 127 to 126 and the whole character is
      // dropped.
      size_t cut = 127;
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
      name.resize(cut);
    }
    // A filter whose information cannot be read is entered with an empty name, so the count still
    // matches the filters in the graph.
    m_vecFilterNames.push_back(name);
  }
  *count = static_cast<LONG>(m_vecFilterNames.size());
  return S_OK;
}

// Finds the video and audio pins for the current codec flags, asking first without a name and then
// with one. Both are required: a missing audio pin fails the call, although `video` is already
// filled by then.
HRESULT CDTVBuildGraph::ElementarySources(ComPtr<IPin>* video, ComPtr<IPin>* audio) {
  HRESULT hr = m_bH264Video ? GetH264Pin(&*video, nullptr, TRUE) : GetVideoPin(&*video, nullptr, TRUE);
  if (FAILED(hr)) hr = m_bH264Video ? GetH264Pin(&*video, u"H264", TRUE) : GetVideoPin(&*video, u"Video", TRUE);
  if (FAILED(hr)) return hr;
  hr = m_bAACAudio ? GetAACPin(&*audio, nullptr, TRUE) : GetMpegAudioPin(&*audio, nullptr, TRUE);
  if (FAILED(hr)) hr = m_bAACAudio ? GetAACPin(&*audio, u"AAC", TRUE) : GetMpegAudioPin(&*audio, u"Audio", TRUE);
  return hr;
}

// Builds the live viewing chain from the demultiplexer's pins. S_FALSE from ConnectDTVStream
// passes as success, so a preview without working sound stays open and the caller sees S_FALSE.
HRESULT CDTVBuildGraph::PreviewMode() {
  LogMessage(1, "[DTV][PreviewMode][ENTRY]");
  ComPtr<IPin> video, audio;
  // addressof passes the ComPtr objects themselves; a plain & on a ComPtr is used in this code to
  // reach the interface pointer inside.
  HRESULT hr = ElementarySources(std::addressof(video), std::addressof(audio));
  if (FAILED(hr)) return hr;
  hr = ConnectDTVStream(video.Get(), audio.Get(), FALSE);
  // The local pin references go before a possible CloseVideo, so they do not hold the pins while
  // the chain is taken down.
  video.Reset();
  audio.Reset();
  if (FAILED(hr)) {
    static_cast<ISubDigitalGraph3*>(this)->CloseVideo();
  } else {
    // A failure here is only logged and does not change the preview's result.
    if (ConnectExceptionEvent() != S_OK) LogMessage(0, "[DTV][PreviewMode][ERROR] ConnectExceptionEvent Failure!");
    LONG count = 0;
    // Called to fill m_vecFilterNames for the loop below; the number itself is not used.
    GetFilterCount(&count);
    for (const std::string& name : m_vecFilterNames)
      LogMessage(1, "[DTV][PreviewMode][DEBUG]: Use filter name %s", name.c_str());
    // At log level 2 and above the graph is also entered in the running object table, where graph
    // tools can connect to it, and saved to a file.
    if (ReadLogLevel() > 1) {
      AddGraphToRot();
      SaveGraphToCurrentDir("DTV_Preview.grf");
    }
    // ATSC: the rating tables the guide's advisories are read against, and their live poll.
    if (NetworkType() == kNetworkATSC && m_guide) m_guide->LoadRRT();
  }
  LogMessage(0, "[DTV][PreviewMode][DEBUG] Preview mode hr = 0x%X", static_cast<unsigned>(hr));
  return hr;
}
