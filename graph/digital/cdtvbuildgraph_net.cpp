// The network modes: the demultiplexer's video and audio, re-encoded where asked, to the maker's
// network sender, and for NetRecordModeW to a record file at the same time. No picture on screen.
#include <cstring>
#include <memory>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"

namespace {

// Failure and a null filter both come back as a null pin, so callers test the pointer and choose
// their own error code. On an Inf Tee a new output appears once the previous one is connected,
// which is why the callers connect one branch before asking for the next pin.
ComPtr<IPin> FreePinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPinByMediaType(filter, direction, nullptr, nullptr, TRUE, &pin))) return nullptr;
  return pin;
}

// Copying the bytes avoids reading a LONG through a pointer that may not be aligned for it. The
// offset is in bytes and is not checked against the block's size.
LONG LongAt(const BYTE* bytes, size_t offset) {
  LONG value = 0;
  std::memcpy(&value, bytes + offset, sizeof(value));
  return value;
}

// The GUID as the four 32-bit values the sender's stream interface takes.
void GuidValues(const GUID& guid, LONG (&values)[4]) { std::memcpy(values, &guid, sizeof(values)); }

// A first filter on the pair of transport and format, not a promise that a mode can serve it.
// Transport 2 with format 5 passes here, for example, and NetPreviewModeW then ends in E_NOTIMPL
// because no branch of it handles that format.
bool TransportTakes(LONG transport, LONG format) {
  switch (transport) {
    case 1:
      return (format >= 0 && format <= 4) || format == 7;
    case 2:
      return format != 6;
    case 3:
      return format == 8 || format == 10;
    default:
      return false;
  }
}

// The maker's audio bit-rate code of a rate in kbit/s (224 for a rate not in the table).
LONG AudioRateCode(LONG kbps) {
  // The code is the position in this table plus one, so the order of the entries matters: 32 gives
  // 1, 192 gives 10 and 448 gives 18. Only exact rates match, so 200 falls through to 11, the same
  // code as 224.
  static constexpr LONG kRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
  for (LONG i = 0; i < static_cast<LONG>(std::size(kRates)); ++i)
    if (kRates[i] == kbps) return i + 1;
  return 11;
}

}  // namespace

// Reads the block by fixed byte offsets: the file name takes the 520 bytes from 8 to 527, and
// sender values 1 to 8 lie at 528 to 556 in steps of four. Entry 0 of sender stays zero, so the
// indexes start at one. The name and the format parameters are pointers into the block, which must
// therefore outlive the view.
NetStreamView NetStreamView::Of(const NetStreamParams& block) {
  NetStreamView view{};
  view.transport = LongAt(block.bytes, 0);
  view.format = LongAt(block.bytes, 4);
  view.fileName = reinterpret_cast<const WCHAR*>(block.bytes + 8);
  for (int i = 1; i <= 8; ++i) view.sender[i] = LongAt(block.bytes, 528 + 4 * (i - 1));
  view.audioOnly = LongAt(block.bytes, 560);
  view.formatParams = block.bytes + 564;
  return view;
}

// Fills the 19 encoder values from a template chosen by the format and then overwrites some with
// the caller's own. ReencodeNetStream reads them by index, so a change of order here must be made
// there too. The output stays untouched when the transport or format is refused.
HRESULT CDTVBuildGraph::TransformNetParam2ZelkMpegParam(const NetStreamParams& parameters, LONG (&values)[19]) {
  // The row number is the format. Columns 0 and 1 are the picture size handed to the scaler;
  // columns 15 to 18 are not read by ReencodeNetStream.
  static constexpr LONG kTemplates[5][19] = {
      {320, 240, 3, 1, 2, 1, 2000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 1, 0, 0},
      {640, 480, 3, 1, 2, 0, 4000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 2, 0, 0},
      {352, 240, 3, 1, 2, 1, 1152, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 3, 1, 0},
      {480, 480, 3, 1, 2, 0, 2200, 1, 15, 3, 2, 44100, 11, 1, 2, 2324, 2, 1, 0},
      {720, 480, 3, 1, 2, 0, 6000, 1, 15, 3, 2, 48000, 11, 1, 2, 2048, 4, 1, 0},
  };
  const NetStreamView view = NetStreamView::Of(parameters);
  if ((view.transport != 1 && view.transport != 2) || view.format < 0 || view.format > 4) return E_NOTIMPL;
  // The parameter is a reference to an array, so sizeof gives the size of all 19 values. With a
  // plain pointer parameter it would be the size of a pointer.
  std::memcpy(values, kTemplates[view.format], sizeof(values));
  // The index counts LONGs from the start of the format parameters: section 4 lies 16 bytes in,
  // which is byte 580 of the whole block.
  auto section = [&](int index) { return LongAt(view.formatParams, 4 * index); };
  auto clamp = [](LONG value, LONG low, LONG high) { return value < low ? low : value > high ? high : value; };
  // Formats 0 and 1 take picture size and sound settings from the caller. Values not assigned
  // here, such as 5 and 7 to 10, keep the template's numbers.
  if (view.format <= 1) {
    values[0] = section(0);
    values[1] = section(1);
    values[2] = 3;
    values[3] = section(7);
    values[4] = 2;
    // The limits depend on the format: a requested 2500 becomes 2000 for format 0 but stays 2500
    // for format 1, and 1200 stays for format 0 but rises to 1500 for format 1.
    values[6] = view.format == 0 ? clamp(section(4), 1000, 2000) : clamp(section(4), 1500, 8000);
    values[11] = section(10);
    values[12] = AudioRateCode(section(11));
    // The block counts this setting from zero and the encoder value from one, so 0 in the block
    // becomes 1.
    values[13] = section(12) + 1;
  } else {
    values[2] = 3;
    values[4] = 2;
    // Formats 2 and 3 ignore the caller's parameters and keep their template. Format 4 keeps the
    // template's size and takes just the two rates from the block.
    if (view.format == 4) {
      values[6] = clamp(section(4), 1500, 8000);
      values[12] = AudioRateCode(section(11));
    }
  }
  return S_OK;
}

// Creates the sender, sets its mode from transport and format, and only then adds it to the graph
// and connects the pins. A null pin means that input is not wanted. Callers pass either separate
// video and audio pins or one stream pin, since video and stream share input 0.
HRESULT CDTVBuildGraph::ConnectAmsSender(IPin* videoPin, IPin* audioPin, IPin* streamPin,
                                         const NetStreamParams& parameters) {
  HRESULT hr = m_ZelkFilters.CreateAmsSender();
  if (FAILED(hr)) return hr;
  const NetStreamView view = NetStreamView::Of(parameters);
  const LONG* v = view.sender;
  // The same bytes are read in two ways: format 8 stores a profile GUID there and format 10 an
  // IWMProfile pointer. The format tests below decide which reading is used; the other one is
  // meaningless. The pointer is borrowed, with no reference added here.
  GUID profileId{};
  std::memcpy(&profileId, view.formatParams, sizeof(profileId));
  IUnknown* profile = nullptr;
  std::memcpy(&profile, view.formatParams, sizeof(profile));
  LONG g[4];
  GuidValues(profileId, g);
  // The text is changed before each further step, so that the single log call below names the step
  // that failed.
  const char* failure = "[CDTVBuildGraph][ConnectAmsSender] set AmsSender filter mode fail. 0x%X";
  if (view.transport == 3 && view.format == 8) {
    hr = m_ZelkFilters.SetAmsSenderStreamMode(v[1], v[2], g[0], g[1], g[2], g[3]);
  } else if (view.transport == 3 && view.format == 10) {
    hr = profile ? m_ZelkFilters.SetAmsSenderStreamTarget(v[1], v[2], reinterpret_cast<LONG_PTR>(profile)) : E_POINTER;
  } else if (view.transport == 2 && view.format == 8) {
    hr = m_ZelkFilters.SetAmsSenderPairMode(g[0], g[1], g[2], g[3], v[2], v[1]);
  } else if (view.transport == 2 && view.format == 10) {
    hr = profile ? m_ZelkFilters.SetAmsSenderPairTarget(reinterpret_cast<LONG_PTR>(profile), v[2], v[1]) : E_POINTER;
  } else if (view.transport == 2) {
    // This branch must come after the tests for formats 8 and 10, because it takes whatever else
    // arrives with transport 2.
    failure = "[CDTVBuildGraph][ConnectAmsSender] set AmsSender filter HTTP param fail. 0x%X";
    hr = m_ZelkFilters.SetAmsSenderHttpParam(v[2], v[1]);
  } else if (view.transport == 1) {
    failure = "[CDTVBuildGraph][ConnectAmsSender] set AmsSender filter RTSP param fail. 0x%X";
    hr = m_ZelkFilters.SetAmsSenderRtspParam(v[1], v[2], v[3], v[4]);
    // Each RTSP setting is sent only if the one before succeeded, which keeps hr and the failure
    // text belonging to the same step.
    if (SUCCEEDED(hr)) {
      failure = "[CDTVBuildGraph][ConnectAmsSender] set AmsSender filter RTSP SSRC fail. 0x%X";
      hr = m_ZelkFilters.SetAmsSenderRtspSsrc(v[5], v[6]);
    }
    if (SUCCEEDED(hr)) {
      failure = "[CDTVBuildGraph][ConnectAmsSender] set AmsSender filter RTSP Client AP Desc fail. 0x%X";
      hr = m_ZelkFilters.SetAmsSenderRtspClientDesc(v[8], v[7]);
    }
  } else {
    return E_NOTIMPL;
  }
  if (FAILED(hr)) {
    LogMessage(0, failure, static_cast<unsigned>(hr));
    return hr;
  }
  ComPtr<IBaseFilter> sender = m_ZelkFilters.GetAmsSender();
  if (!sender) return E_FAIL;
  if (FAILED(hr = m_pGraphBuilder->AddFilter(sender.Get(), CCorvexaFilters::GetAmsSenderName()))) return hr;
  struct Input {
    IPin* pin;
    int index;
    bool intelligent;
  };
  for (const Input& input : {Input{videoPin, 0, false}, Input{audioPin, 1, true}, Input{streamPin, 0, false}}) {
    if (!input.pin) continue;
    ComPtr<IPin> senderIn;
    hr = CBaseGraph::GetPin(sender.Get(), PINDIR_INPUT, input.index, &senderIn);
    if (FAILED(hr) || !senderIn) continue;
    hr = m_pGraphBuilder->ConnectDirect(input.pin, senderIn.Get(), nullptr);
    // Only the audio input may fall back to an intelligent connection, in which the graph can
    // insert filters of its own. Video and the ready stream must fit the sender directly.
    if (hr != S_OK && input.intelligent) hr = m_pGraphBuilder->Connect(input.pin, senderIn.Get());
    if (hr != S_OK) {
      // A failed connection takes the sender out of the graph and releases it, so that no
      // half-connected sender stays behind.
      m_pGraphBuilder->RemoveFilter(sender.Get());
      m_ZelkFilters.ReleaseAmsSender();
      // Results such as S_FALSE count as failure here but would pass the callers' FAILED test, so
      // they are turned into E_FAIL.
      return FAILED(hr) ? hr : E_FAIL;
    }
  }
  return hr;
}

// The re-encoding of formats 0 and 1: video decoded, scaled and MPEG-encoded; audio decoded and
// MPEG-audio encoded. Each output becomes the chain's pin.
HRESULT CDTVBuildGraph::ReencodeNetStream(const NetStreamParams& parameters, const char* mode, ComPtr<IPin>* video,
                                          ComPtr<IPin>* audio) {
  LONG values[19];
  // The values are worked out before any filter is created, so an unsupported format leaves the
  // graph as it was.
  HRESULT hr = TransformNetParam2ZelkMpegParam(parameters, values);
  if (FAILED(hr)) {
    LogMessage(0, "[DTV][NetPreviewModeW][ERROR] TransformNetParam2ZelkMpegParam fail 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  // Several steps fail either with an error code or with a success code and no pin. The second
  // case becomes E_FAIL, since returning the success code would tell the caller that the chain is
  // complete.
  auto fail = [&](const char* step, HRESULT result) {
    if (SUCCEEDED(result)) result = E_FAIL;
    LogMessage(0, "[DTV][%s][ERROR] %s fail 0x%X", mode, step, static_cast<unsigned>(result));
    return result;
  };
  // The video part is skipped when the caller has dropped the pin, as NetPreviewModeW does for
  // sound only.
  if (*video) {
    ComPtr<IPin> decoded, scaled, input, encoded;
    if (FAILED(hr = ConnectMPEG2VideoDecoder(video->Get(), &decoded)) || !decoded) return fail("connect video decoder", hr);
    if (FAILED(hr = ConnectVideoScaler(decoded.Get(), values[0], values[1], &scaled)) || !scaled)
      return fail("connect video scaler", hr);
    if (FAILED(hr = m_ZelkFilters.CreateVideoEncoder())) return fail("create video encoder", hr);
    ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetVideoEncoder();
    if (FAILED(hr = m_pGraphBuilder->AddFilter(encoder.Get(), CCorvexaFilters::GetVideoEncoderName())))
      return fail("add video encoder", hr);
    if (FAILED(hr = CBaseGraph::GetPin(encoder.Get(), PINDIR_INPUT, 0, &input)) || !input)
      return fail("find video encoder input pin", hr);
    // The scaler's output must fit the encoder as it is; no intelligent connection is tried, so
    // the graph cannot slip another filter in between.
    if ((hr = m_pGraphBuilder->ConnectDirect(scaled.Get(), input.Get(), nullptr)) != S_OK)
      return fail("connect video encoder", hr);
    // The arguments do not follow the order of the array: value 7 goes before value 6, and values
    // 2 to 4 come after 8 and 9.
    if (FAILED(hr = m_ZelkFilters.SetVideoEncoderParams(values[5], values[7], values[6], values[8], values[9], values[2],
                                                        values[3], values[4], 1, 0)))
      return fail("set video encoder", hr);
    if (FAILED(hr = CBaseGraph::GetPin(encoder.Get(), PINDIR_OUTPUT, 0, &encoded)) || !encoded)
      return fail("find video encoder output pin", hr);
    *video = encoded;
  }
  ComPtr<IPin> decoded, input, encoded;
  // A decoder failure is logged but does not stop the build. The audio pin then remains the one
  // passed in, and the intelligent connection below may still find a way from it to the encoder.
  if (FAILED(hr = ConnectAudioDecoder(audio->Get(), &decoded)))
    LogMessage(0, "[DTV][%s][ERROR] connect audio decoder fail 0x%X", mode, static_cast<unsigned>(hr));
  else if (decoded)
    *audio = decoded;
  if (FAILED(hr = m_ZelkFilters.CreateAudioEncoder())) return fail("create audio encoder", hr);
  ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetAudioEncoder();
  if (FAILED(hr = m_pGraphBuilder->AddFilter(encoder.Get(), CCorvexaFilters::GetAudioEncoderName())))
    return fail("add audio encoder", hr);
  if (FAILED(hr = CBaseGraph::GetPin(encoder.Get(), PINDIR_INPUT, 0, &input)) || !input)
    return fail("find audio encoder input pin", hr);
  if ((hr = m_pGraphBuilder->ConnectDirect(audio->Get(), input.Get(), nullptr)) != S_OK) {
    LogMessage(0, "[DTV][%s][ERROR] connect direct audio encoder fail 0x%X", mode, static_cast<unsigned>(hr));
    // The log line above reports only the failed direct attempt; the method gives up when this
    // second attempt fails as well.
    if (FAILED(hr = m_pGraphBuilder->Connect(audio->Get(), input.Get()))) return fail("connect audio encoder", hr);
  }
  if (FAILED(hr = m_ZelkFilters.SetAudioEncoderParams(values[11], values[12], values[13], values[14], values[10])))
    return fail("set audio encoder", hr);
  if (FAILED(hr = CBaseGraph::GetPin(encoder.Get(), PINDIR_OUTPUT, 0, &encoded)) || !encoded)
    return fail("find audio encoder output pin", hr);
  *audio = encoded;
  return S_OK;
}

// The common start of both modes: checks the request, then finds the demultiplexer's two output
// pins. Recording accepts any video type, while streaming asks for MPEG-2 video. Both pins are
// required, even for formats that later drop the video.
HRESULT CDTVBuildGraph::NetModeEntry(const NetStreamParams& parameters, bool record, ComPtr<IPin>* video,
                                     ComPtr<IPin>* audio) {
  const char* mode = record ? "NetRecordModeW" : "NetPreviewModeW";
  LogMessage(1, "[DTV][%s][ENTRY]", mode);
  const NetStreamView view = NetStreamView::Of(parameters);
  if (view.transport < 1 || view.transport > 3) return E_NOTIMPL;
  if (!TransportTakes(view.transport, view.format)) {
    LogMessage(0, "[DTV][NetPreviewdModeW][ERROR]: stream format is not support.");
    return E_NOTIMPL;
  }
  // The chains behind this check decode video with ConnectMPEG2VideoDecoder, so H.264 is turned
  // away before anything is built.
  if (m_bH264Video) {
    LogMessage(1, "[DTV][%s]unsupport H.264", mode);
    return E_NOTIMPL;
  }
  if (!m_spDemux || !m_pGraphBuilder) return E_POINTER;
  HRESULT hr;
  if (record) {
    // The parameter points to a ComPtr, and the & in front of *video is the smart pointer's own
    // operator, giving the address of the interface pointer inside. That is also why callers use
    // std::addressof when they mean the ComPtr itself.
    if (FAILED(hr = CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, nullptr, TRUE,
                                                  &*video)))
      return hr;
    return CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Audio, nullptr, TRUE, &*audio);
  }
  if (FAILED(hr = CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video,
                                                &MEDIASUBTYPE_MPEG2_VIDEO, TRUE, &*video))) {
    LogMessage(0, "[DTV][NetPreviewModeW][ERROR]: find demux video output pin fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  if (FAILED(hr = CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Audio, nullptr, TRUE,
                                                &*audio))) {
    LogMessage(0, "[DTV][NetPreviewModeW][ERROR]: find demux audio output pin fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  return S_OK;
}

// The common end of both modes, to be called once the connections are made, so that the logged
// names and the saved graph show the finished chain.
HRESULT CDTVBuildGraph::NetModeFinish(HRESULT result, bool record) {
  ComPtr<IReferenceClock> clock = m_spDemux.As<IReferenceClock>();
  ComPtr<IMediaFilter> media = m_pGraphBuilder.As<IMediaFilter>();
  if (clock && media) {
    // The demultiplexer's clock, where it offers one, becomes the graph's clock. If it is refused,
    // the video is closed and the mode fails, although the chain was built. Without such a clock
    // the graph keeps its own choice.
    HRESULT hr = media->SetSyncSource(clock.Get());
    if (FAILED(hr)) {
      static_cast<ISubDigitalGraph3*>(this)->CloseVideo();
      return hr;
    }
  }
  LONG count = 0;
  GetFilterCount(&count);
  for (const std::string& name : m_vecFilterNames)
    LogMessage(1, "[DTV][NetPreviewModeW][DEBUG]: Use filter name %s", name.c_str());
  // Registering the graph in the running object table and saving it as a .grf file happen only at
  // log level 2 or above; their results do not affect the mode.
  if (ReadLogLevel() >= 2) {
    AddGraphToRot();
    SaveGraphToCurrentDir(record ? "DTV_NetRecord.grf" : "DTV_NetStream.grf");
  }
  // Recording passes on the sender's result, which may be a success code other than S_OK;
  // streaming reports plain S_OK.
  return record ? result : S_OK;
}

// The Windows Media profile of formats 8 and 10, described.
static HRESULT DescribeNetProfile(const NetStreamView& view, WMProfileInfo* info) {
  HRESULT hr;
  if (view.format == 8) {
    GUID id{};
    std::memcpy(&id, view.formatParams, sizeof(id));
    hr = CMSFilters::GetWMProfileInfoByID(id, info);
  } else {
    IWMProfile* profile = nullptr;
    std::memcpy(&profile, view.formatParams, sizeof(profile));
    hr = CMSFilters::GetWMProfileInfo(profile, info);
  }
  if (hr != S_OK) LogMessage(0, "[DTV][NetPreviewModeW][ERROR]: Current WMF Profile not support");
  // Anything but S_OK must stop the mode, so S_FALSE becomes E_FAIL and real error codes pass
  // unchanged.
  return hr != S_OK && SUCCEEDED(hr) ? E_FAIL : hr;
}

// The Windows Media rows: the profile described, the video decoded when the profile has video
// (else dropped: left unconnected when streaming, ended in a Null Renderer when recording), the
// sound decoded where it can be.
HRESULT CDTVBuildGraph::DecodeForWindowsMedia(const NetStreamView& view, bool record, ComPtr<IPin>* video,
                                              ComPtr<IPin>* audio) {
  WMProfileInfo info{};
  HRESULT hr = DescribeNetProfile(view, &info);
  if (FAILED(hr)) return hr;
  if (info.hasVideo) {
    ComPtr<IPin> decoded;
    if (FAILED(hr = ConnectMPEG2VideoDecoder(video->Get(), &decoded)) || !decoded) {
      // A success code without a pin would otherwise look like success to the caller.
      if (SUCCEEDED(hr)) hr = E_FAIL;
      LogMessage(0, record ? "[DTV][NetRecordModeW][ERROR]: Connect Video Decoder fail, 0x%X"
                           : "[DTV][NetPreviewModeW][ERROR] connect video decoder fail 0x%X",
                 static_cast<unsigned>(hr));
      return hr;
    }
    *video = decoded;
  } else {
    if (record && FAILED(hr = ConnectNullRenderer(video->Get()))) return hr;
    video->Reset();
  }
  ComPtr<IPin> decoded;
  // Sound that cannot be decoded is not fatal: the caller keeps the demultiplexer's pin and tries
  // to connect it as it is.
  if (FAILED(hr = ConnectAudioDecoder(audio->Get(), &decoded)))
    LogMessage(0, record ? "[DTV][NetRecordModeW][ERROR]: Connect Audio Decoder fail, 0x%X"
                         : "[DTV][NetPreviewModeW][ERROR] connect audio decoder fail 0x%X",
               static_cast<unsigned>(hr));
  else if (decoded)
    *audio = decoded;
  return S_OK;
}

// The block is taken by value, and the view's pointers refer to this copy, so they stay valid
// until the method returns. The format picks the chain, and each chain ends in ConnectAmsSender.
HRESULT CDTVBuildGraph::NetPreviewModeW(NetStreamParams parameters) {
  ComPtr<IPin> video, audio;
  HRESULT hr = NetModeEntry(parameters, false, std::addressof(video), std::addressof(audio));
  if (FAILED(hr)) return hr;
  const NetStreamView view = NetStreamView::Of(parameters);
  const bool windowsMedia = view.format == 8 || view.format == 10;
  const bool mpeg = view.format == 0 || view.format == 1;
  // Both leading values, the picture width and height for formats 0 and 1, must be non-zero to ask
  // for re-encoding. With 640 and 0 the streams go on as they are. For formats 8 and 10 these
  // bytes hold the profile, and the flag is not used.
  const bool reencode = LongAt(view.formatParams, 0) != 0 && LongAt(view.formatParams, 4) != 0;
  if (windowsMedia) {
    if (FAILED(hr = DecodeForWindowsMedia(view, false, std::addressof(video), std::addressof(audio)))) return hr;
    hr = ConnectAmsSender(video.Get(), audio.Get(), nullptr, parameters);
  } else if (view.transport == 2 && view.format == 7) {
    // The sound alone goes in as the ready stream, on the sender's input 0 rather than on its
    // audio input.
    hr = ConnectAmsSender(nullptr, nullptr, audio.Get(), parameters);
  } else if (mpeg) {
    // The pin is dropped before re-encoding, so that no video decoder, scaler or encoder is built.
    if (view.audioOnly) video.Reset();
    if (reencode && FAILED(hr = ReencodeNetStream(parameters, "NetPreviewModeW", std::addressof(video), std::addressof(audio)))) return hr;
    // Transport 2 sends one stream, so video and audio are multiplexed first. Transport 1 hands
    // the sender the two pins separately.
    if (view.transport == 2) {
      ComPtr<IPin> muxOut;
      if (FAILED(hr = ConnectMultiplexer(video.Get(), audio.Get(), &muxOut, 0))) {
        LogMessage(0, "[DTV][NetPreviewModeW][ERROR]: ConnectMux fail, 0x%X", static_cast<unsigned>(hr));
        return hr;
      }
      hr = ConnectAmsSender(nullptr, nullptr, muxOut.Get(), parameters);
    } else {
      hr = ConnectAmsSender(video.Get(), audio.Get(), nullptr, parameters);
    }
  } else {
    return E_NOTIMPL;
  }
  if (FAILED(hr)) {
    LogMessage(0, "[DTV][NetPreviewModeW][ERROR]: ConnectAmsSender fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  return NetModeFinish(hr, false);
}

// Splits the streams with Inf Tee filters, one branch to the file and one to the sender. In each
// chain the file branch is connected before the sender's pins are requested, because a tee offers
// its next output only after the last one is taken.
HRESULT CDTVBuildGraph::NetRecordModeW(NetStreamParams parameters, ULONG splitSizeMB) {
  ComPtr<IPin> video, audio;
  HRESULT hr = NetModeEntry(parameters, true, std::addressof(video), std::addressof(audio));
  if (FAILED(hr)) return hr;
  const NetStreamView view = NetStreamView::Of(parameters);
  WCHAR fileName[kRecordNameChars] = {};
  // The last character is left out of the copy and stays zero from the initialiser, so the name is
  // terminated even if the block's text fills the whole field.
  std::memcpy(fileName, view.fileName, sizeof(fileName) - sizeof(WCHAR));
  // The split tick and the writers' callbacks name the next part from these: an earlier mode's
  // names would be renamed instead.
  SetRecordFileName(fileName);
  const bool windowsMedia = view.format == 8 || view.format == 10;
  const ULONGLONG fileSize = FileWriteSizeValue(splitSizeMB);
  // Creates a tee, adds it to the graph and connects the given pin to its input. The tee is handed
  // back before the connection is tried, but the caller may use it only when the result is S_OK;
  // other success codes are returned as E_FAIL.
  auto addTee = [&](LPCWSTR name, IPin* in, bool thenIntelligent, ComPtr<IBaseFilter>* tee) -> HRESULT {
    HRESULT result = CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(&*tee));
    if (FAILED(result)) return result;
    if (FAILED(result = m_pGraphBuilder->AddFilter(tee->Get(), name))) return result;
    ComPtr<IPin> input = FreePinOf(tee->Get(), PINDIR_INPUT);
    if (!input) return E_FAIL;
    result = m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr);
    if (result != S_OK && thenIntelligent) result = m_pGraphBuilder->Connect(in, input.Get());
    return result == S_OK ? S_OK : (FAILED(result) ? result : E_FAIL);
  };
  auto senderFailed = [&](HRESULT result) {
    LogMessage(0, "[DTV][NetPreviewModeW][ERROR]: ConnectAmsSender fail, 0x%X", static_cast<unsigned>(result));
    return result;
  };
  if (windowsMedia) {
    if (FAILED(hr = DecodeForWindowsMedia(view, true, std::addressof(video), std::addressof(audio)))) return hr;
    ComPtr<IBaseFilter> videoTee, audioTee;
    if (video) {
      if (FAILED(hr = addTee(u"Video InfTee Filter", video.Get(), false, std::addressof(videoTee)))) return hr;
      // From here the variable holds the tee's first output, which goes to the writer; the source
      // pin is already taken by the tee's input.
      if (!(video = FreePinOf(videoTee.Get(), PINDIR_OUTPUT))) return E_FAIL;
    }
    // The sound may use an intelligent connection, since after a failed decoder this can still be
    // the demultiplexer's undecoded pin.
    if (FAILED(hr = addTee(u"Audio InfTee Filter", audio.Get(), true, std::addressof(audioTee)))) return hr;
    if (!(audio = FreePinOf(audioTee.Get(), PINDIR_OUTPUT))) return E_FAIL;
    // As in ConnectAmsSender, the format decides whether the leading parameter bytes are a GUID or
    // a profile pointer, and the writer is built by the matching method.
    if (view.format == 8) {
      GUID id{};
      std::memcpy(&id, view.formatParams, sizeof(id));
      hr = ConnectASFWriterByGuid(video.Get(), audio.Get(), fileName, id);
    } else {
      IWMProfile* profile = nullptr;
      std::memcpy(&profile, view.formatParams, sizeof(profile));
      hr = ConnectASFWriterByProfile(video.Get(), audio.Get(), fileName, profile);
    }
    if (FAILED(hr)) {
      LogMessage(0, "[DTV][NetRecordModeW][ERROR]: Connect ASF Writer fail, 0x%X", static_cast<unsigned>(hr));
      return hr;
    }
    // The timer is the Windows Media file's only split.
    if (StartRecordTimer(static_cast<LONG>(WindowsMediaSplitSizeMB(splitSizeMB, RecordVolumeFileSystem(fileName)))) == 0) {
      LogMessage(0, "[DTV][NetRecordModeW][ERROR]: Start record timer fail");
      return E_FAIL;
    }
    // These second outputs are fetched after the writer has taken the first ones. A profile
    // without video has no video tee, and its null pin makes ConnectAmsSender skip that input.
    ComPtr<IPin> video2 = videoTee ? FreePinOf(videoTee.Get(), PINDIR_OUTPUT) : nullptr;
    ComPtr<IPin> audio2 = FreePinOf(audioTee.Get(), PINDIR_OUTPUT);
    if ((videoTee && !video2) || !audio2) return E_FAIL;
    if (FAILED(hr = ConnectAmsSender(video2.Get(), audio2.Get(), nullptr, parameters))) return senderFailed(hr);
    return NetModeFinish(hr, true);
  }
  if ((view.transport == 2 || view.transport == 1) && (view.format == 0 || view.format == 1 || view.format == 7)) {
    if (view.format == 7) {
      LogMessage(1, "[DTV][NetRecordModeW][DEBUG]: Record Audio Only");
      // The video pin ends in a Null Renderer and is then dropped, so the file and the sender get
      // sound only.
      if (FAILED(hr = ConnectNullRenderer(video.Get()))) return hr;
      video.Reset();
    } else if (LongAt(view.formatParams, 0) != 0 || LongAt(view.formatParams, 4) != 0) {
      if (FAILED(hr = ReencodeNetStream(parameters, "NetRecordModeW", std::addressof(video), std::addressof(audio)))) return hr;
    }
    // For transport 2 the tee sits behind the multiplexer, so the file and the network carry the
    // same multiplexed stream and a single tee is enough.
    if (view.transport == 2) {
      ComPtr<IPin> muxOut, toFile, toSender;
      ComPtr<IBaseFilter> tee;
      if (FAILED(hr = ConnectMultiplexer(video.Get(), audio.Get(), &muxOut, 0))) return hr;
      if (FAILED(hr = addTee(u"Mux InfTee Filter", muxOut.Get(), false, std::addressof(tee)))) return hr;
      if (!(toFile = FreePinOf(tee.Get(), PINDIR_OUTPUT))) return E_FAIL;
      // The size goes over as low and high halves. A value of 5368709120 bytes, for example,
      // becomes 1073741824 and 1.
      if (FAILED(hr = ConnectFileWrite(toFile.Get(), fileName, 1, static_cast<DWORD>(fileSize),
                                       static_cast<DWORD>(fileSize >> 32))))
        return hr;
      // The callback is a static function, so this object is passed as its context. It is set
      // after ConnectFileWrite and must stay valid for as long as the writer can call back.
      if (FAILED(hr = m_ZelkFilters.SetFileWriteCallback(&CDTVBuildGraph::FileWriteCallback, this))) return hr;
      if (!(toSender = FreePinOf(tee.Get(), PINDIR_OUTPUT))) return E_FAIL;
      if (FAILED(hr = ConnectAmsSender(nullptr, nullptr, toSender.Get(), parameters))) return senderFailed(hr);
      return NetModeFinish(hr, true);
    }
    // For transport 1 the sender needs video and audio apart, so each is split before the
    // multiplexer, and only the file branch is multiplexed.
    ComPtr<IBaseFilter> videoTee, audioTee;
    if (video) {
      if (FAILED(hr = addTee(u"Video InfTee Filter", video.Get(), false, std::addressof(videoTee)))) return hr;
      if (!(video = FreePinOf(videoTee.Get(), PINDIR_OUTPUT))) return E_FAIL;
    }
    if (FAILED(hr = addTee(u"Audio InfTee Filter", audio.Get(), false, std::addressof(audioTee)))) return hr;
    if (!(audio = FreePinOf(audioTee.Get(), PINDIR_OUTPUT))) return E_FAIL;
    ComPtr<IPin> muxOut;
    if (FAILED(hr = ConnectMultiplexer(video.Get(), audio.Get(), &muxOut, 0))) return hr;
    if (FAILED(hr = ConnectFileWrite(muxOut.Get(), fileName, 1, static_cast<DWORD>(fileSize),
                                     static_cast<DWORD>(fileSize >> 32))))
      return hr;
    if (FAILED(hr = m_ZelkFilters.SetFileWriteCallback(&CDTVBuildGraph::FileWriteCallback, this))) return hr;
    ComPtr<IPin> video2 = videoTee ? FreePinOf(videoTee.Get(), PINDIR_OUTPUT) : nullptr;
    ComPtr<IPin> audio2 = FreePinOf(audioTee.Get(), PINDIR_OUTPUT);
    // A missing second video output is an error only if there is a video tee; with sound alone the
    // null pin is expected.
    if ((videoTee && !video2) || !audio2) return E_FAIL;
    if (FAILED(hr = ConnectAmsSender(video2.Get(), audio2.Get(), nullptr, parameters))) return senderFailed(hr);
    return NetModeFinish(hr, true);
  }
  // Combinations that pass NetModeEntry but have no recording chain, such as transport 1 with
  // format 2, end here.
  return E_NOTIMPL;
}
