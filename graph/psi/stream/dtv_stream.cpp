// CDTVStream: building the chain, its program record, PIDs, decoder switching, DXVA and blocking.
#include "graph/psi/stream/dtv_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graph/core/cbasegraph.h"
#include "graph/core/graph_log.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"
#include "platform/win32/version.h"

namespace {

// The maker's transport-stream demultiplexer; the stock one stands in when it cannot be created.
constexpr GUID kCorvexaTsDemultiplexer{0x09765C19, 0x2052, 0x4025, {0xB0, 0xCB, 0xFE, 0x22, 0x8E, 0x43, 0x50, 0x2B}};
// This name and the three below label filters in the graph through AddFilter. They do not select
// which class is created.
constexpr const char16_t* kMakerDemuxName = u"Corvexa MPEG-2 TS Demultiplexer";
constexpr const char16_t* kStockDemuxName = u"MPEG-2 Transport Stream Demultiplexer";
constexpr const char16_t* kEVRName = u"Enhance Video Renderer";
constexpr const char16_t* kAudioRendererName = u"DirectSound Audio Render";
// Makes GetState wait until a pending state change has finished instead of reporting a state in
// transition.
constexpr DWORD kInfinite = 0xFFFFFFFF;
// The picture size every chain announces on its video pins; the decoder corrects it from the stream.
constexpr DWORD kPinWidth = 720;
constexpr DWORD kPinHeight = 480;
constexpr DWORD kPinAudioBytesPerSecond = 32000;

// The demultiplexer outputs a chain makes, by kind.
struct DemuxOutputRow {
  // Passed as the pin name when the search by type finds nothing, which makes FindOrCreateOutput
  // look the pin up by name and create it if needed.
  const char16_t* name;
  const GUID* major;
  const GUID* subtype;  // null: matched by major type alone
  // A new pin needs a concrete subtype even where the search accepts any, as in the audio row: it
  // matches every audio pin but creates an MPEG-2 one.
  const GUID* createSubtype;
  bool fixedSize;
  ULONG sampleSize;
  bool temporal;
  // Chooses the format block in MakeOutputType: MPEG-2 video info when true, a wave format
  // otherwise.
  bool video;
};
constexpr DemuxOutputRow kMpeg2VideoOutput{u"Video", &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO,
                                           &MEDIASUBTYPE_MPEG2_VIDEO, true, 65536, false, true};
constexpr DemuxOutputRow kH264Output{u"H264", &MEDIATYPE_Video, &MEDIASUBTYPE_DTV_H264, &MEDIASUBTYPE_DTV_H264,
                                     false, 0, true, true};
constexpr DemuxOutputRow kAudioOutput{u"Audio", &MEDIATYPE_Audio, nullptr, &MEDIASUBTYPE_MPEG2_AUDIO, true, 65536,
                                      false, false};

// Builds the media type for a new demultiplexer pin from its row. The blocks start zeroed, so a
// field the fill helper does not set goes out as 0. E_OUTOFMEMORY is the one failure, when the
// type cannot take its format block.
HRESULT MakeOutputType(const DemuxOutputRow& row, CMediaType* type) {
  type->InitMediaType();
  type->SetType(row.major);
  type->SetSubtype(row.createSubtype);
  if (row.fixedSize)
    type->SetSampleSize(row.sampleSize);
  else
    type->SetVariableSize();
  type->SetTemporalCompression(row.temporal);
  if (row.video) {
    BYTE block[kMpeg2VideoInfoBlockBytes] = {};
    FillMpeg2VideoInfo(block, kPinWidth, kPinHeight);
    type->SetFormatType(&FORMAT_MPEG2Video);
    if (!type->SetFormat(block, sizeof block)) return E_OUTOFMEMORY;
  } else {
    BYTE block[kMpegAudioFormatBlockBytes] = {};
    FillMpegAudioFormat(block, kPinAudioBytesPerSecond);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    if (!type->SetFormat(block, sizeof block)) return E_OUTOFMEMORY;
  }
  return S_OK;
}

// A null pin counts as unconnected. The peer reference that ConnectedTo hands out is released with
// the ComPtr.
bool IsConnected(IPin* pin) {
  ComPtr<IPin> peer;
  return pin && pin->ConnectedTo(&peer) == S_OK && peer;
}

// Takes the pin at index 0 whether it is connected or not, unlike FirstFreePin. It suits filters
// used here through a single pin in each direction.
HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
  return CBaseGraph::GetPin(filter, direction, 0, pin);
}

// Asks for an unconnected pin of whatever media type. The renderers need this, since they can have
// several inputs and a second connection must land on the next open one.
HRESULT FirstFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
  return CBaseGraph::GetPinByMediaType(filter, direction, nullptr, nullptr, TRUE, pin);
}

// Works in two modes. With a null name it searches the existing outputs by the row's media type
// and creates nothing. With a name it looks the pin up by that name and, if there is none, creates
// it from the row. Callers therefore try null first and the name second, so an existing pin is
// reused before a new one is made.
HRESULT FindOrCreateOutput(IBaseFilter* demux, const DemuxOutputRow& row, IPin** pin, LPCWSTR name,
                           BOOL unconnectedOnly) {
  if (!pin || !demux) return E_POINTER;
  *pin = nullptr;
  // Every result other than S_OK becomes E_FAIL, because callers test with FAILED and would take
  // another success code for a pin.
  if (!name)
    return CBaseGraph::GetPinByMediaType(demux, PINDIR_OUTPUT, row.major, row.subtype, unconnectedOnly, pin) == S_OK
               ? S_OK
               : E_FAIL;
  if (!name[0]) return E_FAIL;
  ComPtr<IPin> found;
  if (SUCCEEDED(demux->FindPin(name, &found)) && found) {
    // A named pin that is already in use is a failure rather than a reason to create another one
    // under the same name.
    if (unconnectedOnly && IsConnected(found.Get())) return E_FAIL;
    *pin = found.Detach();
    return S_OK;
  }
  ComPtr<IMpeg2Demultiplexer> creator;
  if (FAILED(demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&creator))) || !creator)
    return E_FAIL;
  CMediaType type;
  HRESULT hr = MakeOutputType(row, &type);
  if (FAILED(hr)) return hr;
  // CreateOutputPin takes a writable string, so it gets a copy instead of the caller's constant
  // name.
  std::u16string pinName(name);
  hr = creator->CreateOutputPin(&type, pinName.data(), pin);
  // Guards the callers, which use the pin after checking the result alone.
  if (SUCCEEDED(hr) && !*pin) return E_FAIL;
  return hr;
}

// Removes `filter` from the graph and lets it go.
void Drop(IGraphBuilder* graph, IBaseFilter* filter) {
  if (graph && filter) graph->RemoveFilter(filter);
}

// A filter by registered name, added under that name and fed from `upstream`; taken out again when
// it does not connect.
HRESULT ConnectByName(IGraphBuilder* graph, LPCWSTR name, IPin* upstream, IBaseFilter** filter, IPin** out) {
  // Works on local pointers and hands them out at the very end, so a caller's outputs stay
  // untouched on failure. The output pin is fetched after the input is connected, since a
  // DirectShow filter may expose its outputs only then.
  ComPtr<IBaseFilter> made;
  if (!name || FAILED(CBaseGraph::CreateRegisteredFilterByName(name, &made)) || !made) return E_FAIL;
  if (FAILED(graph->AddFilter(made.Get(), name))) return E_FAIL;
  ComPtr<IPin> in, madeOut;
  if (FAILED(FirstPin(made.Get(), PINDIR_INPUT, &in)) || graph->ConnectDirect(upstream, in.Get(), nullptr) != S_OK ||
      FAILED(FirstPin(made.Get(), PINDIR_OUTPUT, &madeOut))) {
    Drop(graph, made.Get());
    return E_FAIL;
  }
  *filter = made.Detach();
  *out = madeOut.Detach();
  return S_OK;
}

// Forces a new negotiation on an existing link. Disconnect acts on one pin, so it has to be called
// on both ends before they can be joined again. S_FALSE means there was no link to renew; a
// refused reconnection returns its error and leaves both pins open.
HRESULT ReconnectDirect(IGraphBuilder* graph, IPin* out) {
  ComPtr<IPin> peer;
  if (!graph || !out || out->ConnectedTo(&peer) != S_OK || !peer) return S_FALSE;
  graph->Disconnect(peer.Get());
  graph->Disconnect(out);
  return graph->ConnectDirect(out, peer.Get(), nullptr);
}

const char* EnableText(LONG on) { return on ? "Enable" : "Disable"; }

// Record names: 260 bytes of UTF-8 (the system ANSI code page) against 260 UTF-16 units, each cut
// on a character boundary and always terminated.
void CopyNameIn(const char (&from)[260], WCHAR (&to)[260]) {
  // strnlen bounds the read at 260 bytes, for a name that fills the array without a terminator.
  std::u16string wide = Utf8ToUtf16(std::string_view(from, strnlen(from, sizeof from)));
  size_t units = std::min<size_t>(wide.size(), 259);
  // Avoids cutting a surrogate pair in half. For a 300-unit name whose unit 258 is a high
  // surrogate, units drops from 259 to 258. A name that fits whole is not shortened.
  if (units > 0 && units < wide.size() && wide[units - 1] >= 0xD800 && wide[units - 1] <= 0xDBFF) --units;
  // Clearing the whole array also terminates the name, as at most 259 units are copied over the
  // zeros.
  std::fill(std::begin(to), std::end(to), 0);
  std::copy_n(wide.data(), units, to);
}

// One UTF-16 unit can need three bytes, so a name that fits the wide record may be cut here: of
// 259 such characters, 86 fit into the 259 bytes before the terminator.
void CopyNameOut(const WCHAR (&from)[260], char (&to)[260]) {
  std::memset(to, 0, sizeof to);
  CopyUtf8Bounded(to, sizeof to, Utf16ToUtf8(std::u16string_view(from, wcsnlen16(from, 260))));
}

}  // namespace

// Reads the system version once. Major version 6 and up sets m_bVista, which turns H.264 DXVA on
// by default and spares ConnectH264VideoDecoder its extra reconnection.
CDTVStream::CDTVStream() {
  OSVERSIONINFOEXW version{};
  // GetVersionExW fails unless the structure size is set first; m_bVista would then be 0.
  version.dwOSVersionInfoSize = sizeof version;
  m_bVista = GetVersionExW(&version) && version.dwMajorVersion > 5 ? 1 : 0;
  m_h264DXVA = m_bVista;
}

CDTVStream::~CDTVStream() {
  // The window goes before its class, because Windows refuses to unregister a class that still has
  // a window.
  DeleteVideoWindow4EVR();
  UnregisterWindowClass4EVR();
  CloseStream();
  // Hiding the picture on the way out made the EVR window again (and its class) only to delete it.
  UnregisterWindowClass4EVR();
}

// ---- building ----

HRESULT CDTVStream::ConnectStream(IUnknown* graph, IPin* splitterPin, int rendererSetting, int defaultVideoDecoder,
                                  LPCWSTR videoDecoderName, int defaultAudioDecoder, LPCWSTR audioDecoderName) {
  if (!graph || !splitterPin) return E_POINTER;
  // Tears down an earlier chain, which also clears m_program. Set the program after this call, not
  // before. The codec in m_bH264 survives and decides which decoder is built below; SwitchVideoDec
  // builds the other one when it is first needed. A step that fails below returns at once, and
  // what was built so far stays until the next CloseStream.
  CloseStream();
  HRESULT hr = graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) return hr;

  // The stock demultiplexer stands in just for a failed creation. If the maker's filter is created
  // but the graph refuses it, the call fails.
  if (SUCCEEDED(CoCreateInstance(kCorvexaTsDemultiplexer, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                 reinterpret_cast<void**>(&m_pDemux))) &&
      m_pDemux) {
    hr = m_pGraph->AddFilter(m_pDemux.Get(), kMakerDemuxName);
  } else {
    hr = CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                          reinterpret_cast<void**>(&m_pDemux));
    if (FAILED(hr)) return hr;
    hr = m_pGraph->AddFilter(m_pDemux.Get(), kStockDemuxName);
  }
  if (FAILED(hr)) return hr;

  ComPtr<IPin> demuxIn;
  if (FAILED(hr = FirstFreePin(m_pDemux.Get(), PINDIR_INPUT, &demuxIn))) return hr;
  // ConnectDirect links exactly these two pins, without letting the graph put filters of its own
  // between them.
  if (FAILED(hr = m_pGraph->ConnectDirect(splitterPin, demuxIn.Get(), nullptr))) return hr;

  ComPtr<IPin> videoPin;
  if (m_bH264) {
    // An unconnected output of the right type is taken first; the second try, by name, creates
    // one.
    hr = GetH264VideoPin(&videoPin, nullptr, TRUE);
    if (FAILED(hr)) hr = GetH264VideoPin(&videoPin, kH264Output.name, TRUE);
  } else {
    hr = GetMpeg2VideoPin(&videoPin, nullptr, TRUE);
    if (FAILED(hr)) hr = GetMpeg2VideoPin(&videoPin, kMpeg2VideoOutput.name, TRUE);
  }
  if (FAILED(hr)) return hr;

  ComPtr<IPin> decoderOut;
  if (m_bH264) {
    hr = ConnectH264VideoDecoder(videoPin.Get(), &decoderOut);
    if (FAILED(hr)) return hr;
    // Kept so that SwitchVideoDec can later move the renderer between the two decoder outputs.
    m_pH264DecoderOut = decoderOut;
  } else {
    // 0 selects the decoder by its registered name, other values the maker's. An H.264 chain
    // ignores this choice and takes the maker's decoder.
    if (defaultVideoDecoder == 0)
      hr = ConnectNamedVideoDecoder(videoDecoderName, videoPin.Get(), &decoderOut, nullptr);
    else
      hr = ConnectMpeg2VideoDecoder(videoPin.Get(), &decoderOut, nullptr);
    if (FAILED(hr)) return hr;
    m_pMpeg2DecoderOut = decoderOut;
  }

  // 2 is the VMR with vmr9 off, 4 the EVR, and every other value the VMR with vmr9 on. The video
  // side must be complete down to the renderer before the audio side is begun.
  if (rendererSetting == 2)
    hr = ConnectVMR(decoderOut.Get(), 0);
  else if (rendererSetting == 4)
    hr = ConnectEVR(decoderOut.Get());
  else
    hr = ConnectVMR(decoderOut.Get(), 1);
  if (FAILED(hr)) return hr;

  ComPtr<IPin> audioPin;
  hr = GetAudioPin(&audioPin, nullptr, TRUE);
  if (FAILED(hr)) hr = GetAudioPin(&audioPin, kAudioOutput.name, TRUE);
  if (FAILED(hr)) return hr;
  // The audio decoder would be handed a null pin if the search reported success without one.
  if (!audioPin) return E_FAIL;

  ComPtr<IPin> audioOut;
  if (defaultAudioDecoder == 0)
    hr = ConnectNamedAudioDecoder(audioDecoderName, audioPin.Get(), &audioOut);
  else
    hr = ConnectAudioDecoder(audioPin.Get(), &audioOut);
  if (FAILED(hr)) return hr;

  ComPtr<IPin> effectOut;
  // One of the two filters must go in. Without the Wave Effect the Audio Mixer is required and its
  // failure ends the call; behind a working Wave Effect it is optional.
  hr = InsertWaveEffect(audioOut.Get(), &effectOut);
  if (FAILED(hr)) {
    hr = InsertAudioMixer(audioOut.Get(), &effectOut);
    if (FAILED(hr)) return hr;
  } else {
    // The Wave Effect has no channel choice: the Audio Mixer behind it picks the channel. Without
    // it the sound still plays, in stereo.
    ComPtr<IPin> mixed;
    if (SUCCEEDED(InsertAudioMixer(effectOut.Get(), &mixed))) effectOut = mixed;
  }
  hr = ConnectAudioRenderer(effectOut.Get(), nullptr);

  // The VMR offers its window and video interfaces on the filter itself. The EVR does not, so
  // ConnectEVR fetches its controls through IMFGetService instead.
  if (ComPtr<IBaseFilter> vmr = m_msFilters.GetVMR()) {
    hr = vmr->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
    hr = vmr->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
  }
  if (ComPtr<IBaseFilter> renderer = m_msFilters.GetAudioRenderer())
    hr = renderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
  return hr;
}

// Takes the chain down from the demultiplexer onwards and drops the interfaces that point into it.
// Without a demultiplexer there is no chain to remove and just the members are reset. The owner
// window, the DXVA flags, m_bH264 and the saved PIDs are kept for the next chain.
void CDTVStream::CloseStream() {
  m_program = SubProgramInfoW{};
  if (m_pDemux) {
    // The picture is hidden while the renderer is still there to receive the call; after the
    // removal below it would be too late.
    SetParentWindow(m_hOwnerWnd, 0, 0);
    CBaseGraph::RemoveFilterChain(m_pGraph.Get(), m_pDemux.Get(), TRUE);
    if (m_pGraph) m_pGraph->RemoveFilter(m_pDemux.Get());
  }
  DeleteVideoWindow4EVR();
  m_pNamedVideoDecoder = nullptr;
  m_pDemux = nullptr;
  m_pGraph = nullptr;
  m_pVideoWindow = nullptr;
  m_pBasicVideo = nullptr;
  m_pBasicAudio = nullptr;
  m_pDisplayControl = nullptr;
  m_pMixerControl = nullptr;
  // The decoder and renderer pins belong to filters no longer in the graph.
  m_pMpeg2DecoderOut = nullptr;
  m_pH264DecoderOut = nullptr;
  m_pRendererIn = nullptr;
}

HRESULT CDTVStream::GetMpeg2VideoPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) {
  return FindOrCreateOutput(m_pDemux.Get(), kMpeg2VideoOutput, pin, name, unconnectedOnly);
}

HRESULT CDTVStream::GetH264VideoPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) {
  return FindOrCreateOutput(m_pDemux.Get(), kH264Output, pin, name, unconnectedOnly);
}

// Matches an audio output of whatever codec, because the row has no subtype to search for. With no
// demultiplexer, this and the two video getters answer E_POINTER.
HRESULT CDTVStream::GetAudioPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly) {
  return FindOrCreateOutput(m_pDemux.Get(), kAudioOutput, pin, name, unconnectedOnly);
}

// All or nothing: a failure at some step takes the decoder out of the graph and out of
// m_makerFilters, and the caller's decoderOut is not written. The caller connects the returned
// output to a renderer.
HRESULT CDTVStream::ConnectMpeg2VideoDecoder(IPin* upstream, IPin** decoderOut, IPin** captionOut) {
  if (!upstream || !decoderOut || !m_pGraph) return E_POINTER;
  HRESULT hr = m_makerFilters.CreateVideoDecoder();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> decoder = m_makerFilters.GetVideoDecoder();
  if (FAILED(m_pGraph->AddFilter(decoder.Get(), CCorvexaFilters::GetVideoDecoderName()))) {
    m_makerFilters.ReleaseVideoDecoder();
    return E_FAIL;
  }
  ComPtr<IPin> in, out;
  bool ok = SUCCEEDED(FirstPin(decoder.Get(), PINDIR_INPUT, &in)) &&
            m_pGraph->ConnectDirect(upstream, in.Get(), nullptr) == S_OK;
  if (ok) {
    // Set while the output is still open, so the later connection to the renderer is negotiated in
    // this mode.
    m_makerFilters.SetDecoderDXVAMode(m_mpeg2DXVA);
    ok = SUCCEEDED(FirstPin(decoder.Get(), PINDIR_OUTPUT, &out));
  }
  // A caller that asks for captions requires them: without a free line-21 output the whole decoder
  // is rejected. Passing null skips the search.
  if (ok && captionOut)
    ok = CBaseGraph::GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, &MEDIATYPE_AUXLine21Data, nullptr, TRUE,
                                       captionOut) == S_OK;
  if (!ok) {
    Drop(m_pGraph.Get(), decoder.Get());
    m_makerFilters.ReleaseVideoDecoder();
    return E_FAIL;
  }
  *decoderOut = out.Detach();
  return S_OK;
}

// Uses a decoder registered on the system, found by its filter name. It does not go through
// m_makerFilters, so the DXVA settings are not applied to it.
HRESULT CDTVStream::ConnectNamedVideoDecoder(LPCWSTR name, IPin* upstream, IPin** decoderOut, IPin** captionOut) {
  if (!upstream || !decoderOut || !m_pGraph) return E_POINTER;
  ComPtr<IBaseFilter> decoder;
  ComPtr<IPin> out;
  HRESULT hr = ConnectByName(m_pGraph.Get(), name, upstream, &decoder, &out);
  if (FAILED(hr)) return hr;
  if (captionOut && CBaseGraph::GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, &MEDIATYPE_AUXLine21Data, nullptr,
                                                  TRUE, captionOut) != S_OK) {
    Drop(m_pGraph.Get(), decoder.Get());
    return E_FAIL;
  }
  // Stored after the caption check, so a rejected decoder does not linger in the member.
  m_pNamedVideoDecoder = decoder;
  *decoderOut = out.Detach();
  return S_OK;
}

// Unlike ConnectMpeg2VideoDecoder, this returns the code of the step that failed and does not take
// the decoder out again. decoderOut is written on success alone.
HRESULT CDTVStream::ConnectH264VideoDecoder(IPin* upstream, IPin** decoderOut) {
  if (!upstream || !decoderOut || !m_pGraph) return E_POINTER;
  HRESULT hr = m_makerFilters.CreateH264Decoder();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> decoder = m_makerFilters.GetH264Decoder();
  if (FAILED(hr = m_pGraph->AddFilter(decoder.Get(), CCorvexaFilters::GetH264DecoderName()))) return hr;
  ComPtr<IPin> in, out;
  if (FAILED(hr = FirstPin(decoder.Get(), PINDIR_INPUT, &in))) return hr;
  // A refused connection is handed back as it came; the decoder stays in the graph.
  hr = m_pGraph->ConnectDirect(upstream, in.Get(), nullptr);
  if (FAILED(hr)) return hr;
  m_makerFilters.SetH264DecoderDXVA(m_h264DXVA);
  if (FAILED(hr = FirstPin(decoder.Get(), PINDIR_OUTPUT, &out))) return hr;
  // Older systems negotiate the DXVA mode only on a fresh connection.
  if (!m_bVista) ReconnectDirect(m_pGraph.Get(), out.Get());
  *decoderOut = out.Detach();
  return S_OK;
}

// m_bAC3 picks which of two decoders is made; both are then read back through GetAudioDecoder. The
// flag is read here alone, so it has to be set before the chain is built.
HRESULT CDTVStream::ConnectAudioDecoder(IPin* upstream, IPin** decoderOut) {
  if (!upstream || !decoderOut || !m_pGraph) return E_POINTER;
  HRESULT hr = m_bAC3 ? m_makerFilters.CreateAudioDecoder() : m_makerFilters.CreateAudioDecoderNonAC3();
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> decoder = m_makerFilters.GetAudioDecoder();
  LPCWSTR name = m_bAC3 ? CCorvexaFilters::GetAudioDecoderName() : CCorvexaFilters::GetAudioDecoderNonAC3Name();
  ComPtr<IPin> in, out;
  // The steps depend on each other and stop at the first failure, which leaves one place for the
  // cleanup.
  bool ok = SUCCEEDED(m_pGraph->AddFilter(decoder.Get(), name)) &&
            SUCCEEDED(FirstPin(decoder.Get(), PINDIR_INPUT, &in)) &&
            m_pGraph->ConnectDirect(upstream, in.Get(), nullptr) == S_OK &&
            SUCCEEDED(FirstPin(decoder.Get(), PINDIR_OUTPUT, &out));
  if (!ok) {
    Drop(m_pGraph.Get(), decoder.Get());
    m_makerFilters.ReleaseAudioDecoder();
    return E_FAIL;
  }
  *decoderOut = out.Detach();
  return S_OK;
}

// The decoder is not kept in a member: once added, the graph holds the reference that keeps it
// alive.
HRESULT CDTVStream::ConnectNamedAudioDecoder(LPCWSTR name, IPin* upstream, IPin** decoderOut) {
  if (!upstream || !decoderOut || !m_pGraph) return E_POINTER;
  ComPtr<IBaseFilter> decoder;
  ComPtr<IPin> out;
  HRESULT hr = ConnectByName(m_pGraph.Get(), name, upstream, &decoder, &out);
  if (FAILED(hr)) return hr;
  *decoderOut = out.Detach();
  return S_OK;
}

HRESULT CDTVStream::InsertWaveEffect(IPin* upstream, IPin** effectOut) {
  if (!upstream || !effectOut || !m_pGraph) return E_POINTER;
  if (FAILED(m_makerFilters.CreateWaveEffect())) return E_FAIL;
  ComPtr<IBaseFilter> effect = m_makerFilters.GetWaveEffect();
  if (FAILED(m_pGraph->AddFilter(effect.Get(), CCorvexaFilters::GetWaveEffectName()))) return E_FAIL;
  ComPtr<IPin> in, out;
  HRESULT hr = FirstPin(effect.Get(), PINDIR_INPUT, &in);
  // A success code other than S_OK is turned into E_FAIL below, because ConnectStream tests with
  // FAILED and would otherwise use an output that was never set.
  if (SUCCEEDED(hr)) hr = m_pGraph->ConnectDirect(upstream, in.Get(), nullptr);
  // A Wave Effect that would not connect stays in the graph and in the filter set.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (FAILED(hr = FirstPin(effect.Get(), PINDIR_OUTPUT, &out))) return hr;
  *effectOut = out.Detach();
  return S_OK;
}

HRESULT CDTVStream::InsertAudioMixer(IPin* upstream, IPin** mixerOut) {
  if (!upstream || !mixerOut || !m_pGraph) return E_POINTER;
  if (FAILED(m_makerFilters.CreateAudioMixer())) return E_FAIL;
  ComPtr<IBaseFilter> mixer = m_makerFilters.GetAudioMixer();
  ComPtr<IPin> in, out;
  bool ok = SUCCEEDED(m_pGraph->AddFilter(mixer.Get(), CCorvexaFilters::GetAudioMixerName())) &&
            SUCCEEDED(FirstPin(mixer.Get(), PINDIR_INPUT, &in)) &&
            m_pGraph->ConnectDirect(upstream, in.Get(), nullptr) == S_OK &&
            SUCCEEDED(FirstPin(mixer.Get(), PINDIR_OUTPUT, &out));
  if (!ok) {
    // A mixer left behind unconnected would take the mute and channel calls from the sound path.
    m_pGraph->RemoveFilter(mixer.Get());
    m_makerFilters.ReleaseAudioMixer();
    return E_FAIL;
  }
  *mixerOut = out.Detach();
  return S_OK;
}

// The first call creates the renderer and later calls connect to its next free input. The first
// input connected becomes m_pRendererIn, the pin SwitchVideoDec feeds, and further connections
// leave it alone.
HRESULT CDTVStream::ConnectVMR(IPin* upstream, int vmr9) {
  if (!upstream || !m_pGraph) return E_POINTER;
  if (ComPtr<IBaseFilter> vmr = m_msFilters.GetVMR()) {
    ComPtr<IPin> in;
    if (FAILED(FirstFreePin(vmr.Get(), PINDIR_INPUT, &in)) ||
        m_pGraph->ConnectDirect(upstream, in.Get(), nullptr) != S_OK)
      return E_FAIL;
    if (!m_pRendererIn) m_pRendererIn = in;
    return S_OK;
  }
  HRESULT hr = m_msFilters.CreateVMR(vmr9);
  if (hr != S_OK) {
    m_msFilters.ReleaseVMR();
    return hr;
  }
  ComPtr<IBaseFilter> vmr = m_msFilters.GetVMR();
  ComPtr<IPin> in;
  bool ok = SUCCEEDED(m_pGraph->AddFilter(vmr.Get(), m_msFilters.GetVMRName())) &&
            SUCCEEDED(FirstFreePin(vmr.Get(), PINDIR_INPUT, &in));
  // Giving the older VMR a stream count switches it to mixing mode with four inputs, and that must
  // happen before a pin is connected. The VMR-9 is skipped, as it has a configuration interface of
  // its own and starts with four inputs.
  if (ok && !vmr9) {
    ComPtr<IVMRFilterConfig> config;
    if (SUCCEEDED(vmr->QueryInterface(IID_IVMRFilterConfig, reinterpret_cast<void**>(&config))))
      config->SetNumberOfStreams(4);
  }
  ok = ok && m_pGraph->ConnectDirect(upstream, in.Get(), nullptr) == S_OK;
  if (!ok) {
    Drop(m_pGraph.Get(), vmr.Get());
    m_msFilters.ReleaseVMR();
    return E_FAIL;
  }
  if (!m_pRendererIn) m_pRendererIn = in;
  m_msFilters.SetVMRAspectRatioMode(0);
  return S_OK;
}

namespace {

// The direct link is tried first to keep the chain short. Connect may then insert converters, so
// the two pins are not necessarily each other's peer afterwards; SwitchVideoDec allows for that.
HRESULT ConnectDirectOrIntelligent(IGraphBuilder* graph, IPin* out, IPin* in) {
  if (graph->ConnectDirect(out, in, nullptr) == S_OK) return S_OK;
  return graph->Connect(out, in);
}

}  // namespace

// Follows the pattern of ConnectVMR: an existing renderer gets another input, a new one is created
// and set up. The display and mixer controls are optional, and failing to get them does not fail
// the call.
HRESULT CDTVStream::ConnectEVR(IPin* upstream) {
  if (!upstream || !m_pGraph) return E_POINTER;
  ComPtr<IBaseFilter> evr = m_msFilters.GetEVR();
  if (evr) {
    ComPtr<IPin> in;
    if (FAILED(FirstFreePin(evr.Get(), PINDIR_INPUT, &in)) ||
        FAILED(ConnectDirectOrIntelligent(m_pGraph.Get(), upstream, in.Get())))
      return E_FAIL;
    if (!m_pRendererIn) m_pRendererIn = in;
    return S_OK;
  }
  HRESULT hr = m_msFilters.CreateEVR();
  if (FAILED(hr)) return hr;
  evr = m_msFilters.GetEVR();
  if (FAILED(hr = m_pGraph->AddFilter(evr.Get(), kEVRName))) {
    m_msFilters.ReleaseEVR();
    return hr;
  }
  ComPtr<IEVRFilterConfig> config;
  if (SUCCEEDED(evr->QueryInterface(IID_IEVRFilterConfig, reinterpret_cast<void**>(&config))))
    config->SetNumberOfStreams(4);
  ComPtr<IPin> in;
  if (FAILED(FirstFreePin(evr.Get(), PINDIR_INPUT, &in))) {
    Drop(m_pGraph.Get(), evr.Get());
    m_msFilters.ReleaseEVR();
    return E_FAIL;
  }
  // Both connections refused: the EVR stays.
  if (FAILED(ConnectDirectOrIntelligent(m_pGraph.Get(), upstream, in.Get()))) return E_FAIL;
  if (!m_pRendererIn) m_pRendererIn = in;
  // Drops pointers to VMR interfaces. With the EVR the picture is handled through
  // m_pDisplayControl.
  m_pVideoWindow = nullptr;
  m_pBasicVideo = nullptr;
  ComPtr<IMFGetService> service;
  if (SUCCEEDED(evr->QueryInterface(IID_IMFGetService, reinterpret_cast<void**>(&service)))) {
    if (SUCCEEDED(service->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                      reinterpret_cast<void**>(&m_pDisplayControl)))) {
      // The owner window, visibility and style were stored earlier and are applied now, as soon as
      // there is a display control to take them.
      SetParentWindow(m_hOwnerWnd, m_visible, m_windowStyle);
      m_pDisplayControl->SetAspectRatioMode(MFVideoARMode_None);
    }
    service->GetService(MR_VIDEO_MIXER_SERVICE, IID_IMFVideoMixerControl, reinterpret_cast<void**>(&m_pMixerControl));
  }
  return S_OK;
}

// Connects the end of the audio chain. A caller that passes `clock` receives a reference it must
// release; ConnectStream passes null.
HRESULT CDTVStream::ConnectAudioRenderer(IPin* upstream, IReferenceClock** clock) {
  if (!upstream || !m_pGraph) return E_POINTER;
  // Anything but S_OK is a failure, and the release clears the filter set of a half-made renderer.
  if (m_msFilters.CreateAudioRenderer(1) != S_OK) {
    m_msFilters.ReleaseAudioRenderer();
    return E_FAIL;
  }
  ComPtr<IBaseFilter> renderer = m_msFilters.GetAudioRenderer();
  ComPtr<IPin> in;
  bool ok = SUCCEEDED(m_pGraph->AddFilter(renderer.Get(), kAudioRendererName)) &&
            SUCCEEDED(FirstPin(renderer.Get(), PINDIR_INPUT, &in)) &&
            m_pGraph->ConnectDirect(upstream, in.Get(), nullptr) == S_OK;
  if (!ok) {
    Drop(m_pGraph.Get(), renderer.Get());
    m_msFilters.ReleaseAudioRenderer();
    return E_FAIL;
  }
  if (clock) renderer->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(clock));
  return S_OK;
}

// ---- the program ----

HRESULT CDTVStream::SetAC3Support(int ac3) {
  // Read when an audio decoder is created, so a change applies to the next chain and leaves a
  // running one as it is.
  m_bAC3 = ac3;
  return S_OK;
}

// The record is stored first and the PIDs are applied after it. Their results are not passed on:
// S_OK says the record was taken, not that a pin was mapped.
HRESULT CDTVStream::SetProgram(SubProgramInfo program, int h264) {
  m_program.VideoPID = program.VideoPID;
  m_program.AudioPID = program.AudioPID;
  m_program.ProgramNumber = program.ProgramNumber;
  m_program.PMTPID = program.PMTPID;
  CopyNameIn(program.Name, m_program.Name);
  SetVideoPID(program.VideoPID, h264);
  SetAudioPID(program.AudioPID);
  return S_OK;
}

HRESULT CDTVStream::SetProgramW(SubProgramInfoW program, int h264) {
  LogMessage(1, "[CDTVStream][SetProgramW][ENTRY]: bIsH264 = %d", h264);
  // Terminates a name that fills the array. The record came by value, so the caller's copy does
  // not change.
  program.Name[259] = 0;
  m_program = program;
  SetVideoPID(program.VideoPID, h264);
  SetAudioPID(program.AudioPID);
  return S_OK;
}

// Returns the PIDs last applied, not the ones last asked for: while the program is blocked both
// read 0, because blocking goes through SetVideoPID and SetAudioPID.
HRESULT CDTVStream::GetProgram(SubProgramInfo* program) {
  if (!program) return E_POINTER;
  std::memset(program, 0, sizeof *program);
  program->VideoPID = m_program.VideoPID;
  program->AudioPID = m_program.AudioPID;
  program->ProgramNumber = m_program.ProgramNumber;
  program->PMTPID = m_program.PMTPID;
  CopyNameOut(m_program.Name, program->Name);
  return S_OK;
}

// ---- PIDs and decoders ----

HRESULT CDTVStream::SetVideoPID(int pid, int h264) {
  LogMessage(1, "[CDTVStream][SetVideoPID][ENTRY]: bIsH264 = %d, lPID = 0x%X", h264, static_cast<unsigned>(pid));
  // PID 0 is what blocking passes in, so it must not overwrite the PID that unblocking restores.
  // The PID is saved before the demultiplexer is checked and is thus remembered even without a
  // chain.
  if (pid != 0) m_savedVideoPID = pid;
  if (!m_pDemux) return E_POINTER;
  const int previous = m_bH264;
  m_bH264 = h264;
  // Pins can be reconnected only on a stopped graph. The state is read first, then the graph is
  // stopped, the decoder switched and the former state resumed. A change of PID within the same
  // codec skips all this and does not interrupt playback.
  if (h264 != previous) {
    ComPtr<IMediaControl> control;
    OAFilterState state = State_Stopped;
    if (m_pGraph && SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
      control->GetState(kInfinite, &state);
      if (state != State_Stopped) control->Stop();
    }
    // The renderer's IBasicVideo is held aside while its input is reconnected.
    ComPtr<IBasicVideo> aside = m_pBasicVideo;
    m_pBasicVideo = nullptr;
    SwitchVideoDec(h264);
    if (aside) aside->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
    if (control) {
      if (state == State_Paused)
        control->Pause();
      else if (state == State_Running)
        control->Run();
    }
  }
  ComPtr<IPin> current;
  // Connected pins are accepted too, since the pin wanted here normally feeds its decoder already.
  if (m_bH264 ? FAILED(GetH264VideoPin(&current, nullptr, FALSE)) : FAILED(GetMpeg2VideoPin(&current, nullptr, FALSE)))
    return E_FAIL;
  ULONG mapped = 0;
  CMSFilters::GetPinPid(current.Get(), &mapped);
  // A pin that already carries this PID is not mapped again.
  if (mapped != static_cast<ULONG>(pid))
    CMSFilters::MapPinPid(current.Get(), static_cast<ULONG>(pid), MEDIA_ELEMENTARY_STREAM);
  // The idle decoder's pin carries nothing; a chain that never made it answers E_POINTER here.
  ComPtr<IPin> other;
  // Picks the output of the other codec. Its mapping must be cleared, or it would go on delivering
  // the previous stream to a decoder without a renderer.
  if (m_bH264)
    GetMpeg2VideoPin(&other, nullptr, FALSE);
  else
    GetH264VideoPin(&other, nullptr, FALSE);
  HRESULT hr = CMSFilters::MapPinPid(other.Get(), 0, MEDIA_ELEMENTARY_STREAM);
  m_program.VideoPID = pid;
  return hr;
}

// The audio counterpart of SetVideoPID. With a single audio output there is no codec to switch and
// no idle pin to clear, so the graph keeps running.
HRESULT CDTVStream::SetAudioPID(int pid) {
  LogMessage(1, "[CDTVStream][SetAudioPID][ENTRY]: lPID = 0x%X", static_cast<unsigned>(pid));
  if (pid != 0) m_savedAudioPID = pid;
  if (!m_pDemux) return E_POINTER;
  ComPtr<IPin> pin;
  if (FAILED(GetAudioPin(&pin, nullptr, FALSE))) return E_FAIL;
  ULONG mapped = 0;
  CMSFilters::GetPinPid(pin.Get(), &mapped);
  HRESULT hr = S_OK;
  if (mapped != static_cast<ULONG>(pid)) hr = CMSFilters::MapPinPid(pin.Get(), static_cast<ULONG>(pid), MEDIA_ELEMENTARY_STREAM);
  m_program.AudioPID = pid;
  return hr;
}

HRESULT CDTVStream::SwitchVideoDec(int h264) {
  LogMessage(1, "[CDTVStream][SwitchVideoDec][ENTRY]: bIsH264 = %d", h264);
  // Needs a chain already built as far as the renderer; there is otherwise nothing to move.
  if ((!m_pMpeg2DecoderOut && !m_pH264DecoderOut) || !m_pRendererIn) return E_FAIL;
  // These are references to the members, so assigning `wanted` below stores the new decoder output
  // for later switches.
  ComPtr<IPin>& wanted = h264 ? m_pH264DecoderOut : m_pMpeg2DecoderOut;
  ComPtr<IPin>& idle = h264 ? m_pMpeg2DecoderOut : m_pH264DecoderOut;
  HRESULT hr = S_OK;
  // The second decoder is built at the first switch to its codec. Later switches find its output
  // here and just move the renderer.
  if (!wanted) {
    auto find = [&](IPin** pin, LPCWSTR name, BOOL unconnectedOnly) {
      return h264 ? GetH264VideoPin(pin, name, unconnectedOnly) : GetMpeg2VideoPin(pin, name, unconnectedOnly);
    };
    ComPtr<IPin> videoPin;
    // Three tries: an existing output of the type, then an unconnected one, then by name, which
    // can create it. The error of the last try is the one returned.
    if (FAILED(hr = find(&videoPin, nullptr, FALSE)) && FAILED(hr = find(&videoPin, nullptr, TRUE)) &&
        FAILED(hr = find(&videoPin, h264 ? kH264Output.name : kMpeg2VideoOutput.name, FALSE)))
      return hr;
    ComPtr<IPin> out;
    hr = h264 ? ConnectH264VideoDecoder(videoPin.Get(), &out) : ConnectMpeg2VideoDecoder(videoPin.Get(), &out, nullptr);
    if (FAILED(hr)) return hr;
    wanted = out;
  }
  // Hands the stored flags to the decoder that may just have been made. This comes before the
  // renderer is connected, so that link is negotiated with the right mode.
  int flags = 0;
  GetDXVAFlags(&flags);
  SetDXVAMode(flags);
  ComPtr<IPin> peer;
  // The renderer input must be open before the other decoder can be connected to it, which takes a
  // Disconnect on both ends.
  if (m_pRendererIn->ConnectedTo(&peer) == S_OK && peer) {
    m_pGraph->Disconnect(m_pRendererIn.Get());
    m_pGraph->Disconnect(peer.Get());
  }
  // Needed when a converter sits between decoder and renderer. The step above then freed just the
  // converter's output, and the idle decoder is still tied to the converter's input.
  if (idle) {
    ComPtr<IPin> idlePeer;
    if (idle->ConnectedTo(&idlePeer) == S_OK && idlePeer) {
      m_pGraph->Disconnect(idle.Get());
      m_pGraph->Disconnect(idlePeer.Get());
    }
  }
  return ConnectDirectOrIntelligent(m_pGraph.Get(), wanted.Get(), m_pRendererIn.Get());
}

// Bit 0 is MPEG-2 and bit 1 is H.264: flags 2 turns the first off and the second on. The choice is
// stored first, so without a decoder it waits for the next one to be created.
HRESULT CDTVStream::SetDXVAMode(int flags) {
  LogMessage(1, "[CDTVStream][SetDXVAMode][ENTRY]: %s", EnableText(flags));
  m_mpeg2DXVA = flags & 1;
  m_h264DXVA = (flags >> 1) & 1;
  HRESULT hr = S_OK;
  if (!m_makerFilters.IsVideoDecoderNull()) {
    hr = m_makerFilters.SetDecoderDXVAMode(m_mpeg2DXVA);
    if (FAILED(hr)) {
      LogMessage(1, "[CDTVStream][SetDXVAMode][DEBUG]: SetDXVAMode fail");
    } else {
      LONG mode = 0;
      // Reads back the mode the decoder reports, which the log shows in place of the mode
      // requested.
      hr = m_makerFilters.GetDecoderDXVAMode(&mode);
      LogMessage(1, "[CDTVStream][SetDXVAMode][DEBUG]: Current DXVA: %s", EnableText(mode));
    }
  }
  if (!m_makerFilters.IsH264DecoderNull()) {
    hr = m_makerFilters.SetH264DecoderDXVA(m_h264DXVA);
    // Renews the decoder's output link so the new mode is negotiated. An output that is not
    // connected is left alone by ReconnectDirect.
    ComPtr<IPin> out;
    if (SUCCEEDED(FirstPin(m_makerFilters.GetH264Decoder().Get(), PINDIR_OUTPUT, &out)))
      ReconnectDirect(m_pGraph.Get(), out.Get());
    if (FAILED(hr)) {
      LogMessage(1, "[CDTVStream][SetDXVAMode][DEBUG]: SetH264DXVAMode fail");
    } else {
      LONG mode = 0;
      hr = m_makerFilters.GetH264DecoderDXVA(&mode);
      LogMessage(1, "[CDTVStream][SetDXVAMode][DEBUG]: Current H.264 DXVA: %s", EnableText(mode));
    }
  }
  return hr;
}

// The inverse of SetDXVAMode: MPEG-2 off with H.264 on gives 2, both on gives 3.
HRESULT CDTVStream::GetDXVAFlags(int* flags) {
  if (!flags) return E_POINTER;
  *flags = (m_mpeg2DXVA ? 1 : 0) | (m_h264DXVA ? 2 : 0);
  return S_OK;
}

// ---- blocking ----

HRESULT CDTVStream::SetBlockVideoAudio(int block) {
  const char* codec = m_bH264 ? "H264" : "MepgVideo";
  bool failed = false;
  // Blocking maps both pins to PID 0, and unblocking maps them back to the saved PIDs. Passing the
  // current m_bH264 keeps SetVideoPID from switching decoders. Audio is attempted even when video
  // failed, and one failure of either makes the result E_FAIL.
  if (block) {
    // Holds 0 until both PIDs are cleared, so a failed attempt is reported as not blocked.
    m_block = 0;
    HRESULT hr = SetVideoPID(0, m_bH264);
    // Just E_FAIL counts. A chain with one codec's output gets E_POINTER from SetVideoPID although
    // the video PID was set, and that must not count as a failed block.
    if (hr == E_FAIL) {
      LogMessage(0, "[CDTVStream][SetBlockVideoAudio][ERROR]: (ProgramNo. %d) set video(%s) pin 0x00 fail, 0x%X",
                 m_program.ProgramNumber, codec, static_cast<unsigned>(hr));
      failed = true;
    }
    hr = SetAudioPID(0);
    if (hr == E_FAIL) {
      LogMessage(0, "[CDTVStream][SetBlockVideoAudio][ERROR]: (ProgramNo. %d) set mute fail, 0x%X",
                 m_program.ProgramNumber, static_cast<unsigned>(hr));
      failed = true;
    }
    if (failed) return E_FAIL;
    m_block = 1;
    return S_OK;
  }
  LogMessage(0, "[CDTVStream][SetBlockVideoAudio][DEBUG]: video pid 0x%X, audio pid 0x%X",
             static_cast<unsigned>(m_savedVideoPID), static_cast<unsigned>(m_savedAudioPID));
  // The reverse of the blocking case: the state stays blocked until both PIDs are back, and a
  // failure leaves it so.
  m_block = 1;
  HRESULT hr = SetVideoPID(m_savedVideoPID, m_bH264);
  if (hr == E_FAIL) {
    LogMessage(0, "[CDTVStream][SetBlockVideoAudio][ERROR]: (ProgramNo. %d) set video(%s) pin 0x%X fail, 0x%X",
               m_program.ProgramNumber, codec, static_cast<unsigned>(m_savedVideoPID), static_cast<unsigned>(hr));
    failed = true;
  }
  hr = SetAudioPID(m_savedAudioPID);
  if (hr == E_FAIL) {
    LogMessage(0, "[CDTVStream][SetBlockVideoAudio][ERROR]:  (ProgramNo. %d) set un-mute(audio PID 0x%X) fail, 0x%X",
               m_program.ProgramNumber, static_cast<unsigned>(m_savedAudioPID), static_cast<unsigned>(hr));
    failed = true;
  }
  if (failed) return E_FAIL;
  m_block = 0;
  return S_OK;
}

// Reports the state left by the last SetBlockVideoAudio call; it does not look at the pins.
HRESULT CDTVStream::GetBlockStatus(int* block) {
  if (!block) return E_POINTER;
  *block = m_block;
  LogMessage(1, "[CDTVStream][GetBlockStatus][DEBUG]:  (ProgramNo. %d) %s", m_program.ProgramNumber,
             m_block ? "Block" : "Un-Block");
  return S_OK;
}
