// The network stream builders: MPEG through the maker's encoders and multiplexer (RTSP: the two
// elementary streams; HTTP: the program stream), PCM sound; each ends in the network sender and,
// when recording, also writes the file.
#include <cstring>

#include "graph/analog/atv_net.h"
#include "graph/analog/atv_timeshift.h"
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "graph/core/video_device.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"

namespace {

// Creates an Infinite Pin Tee under name and connects pin to it; null on failure.
ComPtr<IBaseFilter> AddTee(IGraphBuilder* graph, IPin* pin, const char16_t* name, HRESULT* hr) {
  // Each step's result goes through hr, since the return value carries only the tee itself. The
  // tee joins the graph before its pins are used, because a graph connects only filters it holds.
  ComPtr<IBaseFilter> tee;
  *hr = CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&tee));
  if (FAILED(*hr)) return {};
  if (FAILED(*hr = graph->AddFilter(tee.Get(), name))) return {};
  ComPtr<IPin> input;
  if (FAILED(*hr = CBaseGraph::GetPinByMediaType(tee.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) || !input)
    return {};
  // The input has to be connected before an output is asked for: an Infinite Pin Tee takes its
  // media type from its input and offers the same type on its outputs.
  if (FAILED(*hr = graph->ConnectDirect(pin, input.Get(), nullptr))) return {};
  return tee;
}

// An Infinite Pin Tee grows a new output once its spare one is connected. A second call therefore
// gives a different pin only if the pin from the first call was connected in between, which is why
// callers connect one branch before they fetch the next. The search result is dropped, so callers
// can recognise a failure only by a null pin.
ComPtr<IPin> NextFree(IBaseFilter* tee) {
  ComPtr<IPin> pin;
  CBaseGraph::GetPinByMediaType(tee, PINDIR_OUTPUT, nullptr, nullptr, TRUE, &pin);
  return pin;
}

}  // namespace

namespace {

// The maker's file writer behind pin, writing mode 1 with the split value.
HRESULT ConnectNetFileWriter(CATVCtrl& object, IPin* pin, LPCWSTR fileName, ULONGLONG split) {
  // A reference, so the writer is created in the object's own filter set and stays reachable there
  // through GetFileWrite after this function returns.
  CCorvexaFilters& maker = object.m_ZelkFilters;
  HRESULT hr = maker.CreateFileWriteW(fileName);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> writer = maker.GetFileWrite();
  if (FAILED(hr = object.GraphBuilder()->AddFilter(writer.Get(), CCorvexaFilters::GetFileWriteName()))) return hr;
  ComPtr<IPin> input;
  if (FAILED(CBaseGraph::GetPin(writer.Get(), PINDIR_INPUT, 0, &input)) || !input) return E_FAIL;
  if (FAILED(hr = object.GraphBuilder()->ConnectDirect(pin, input.Get(), nullptr))) return hr;
  // The split value counts KB (the MB asked for times 1024), as the writer does.
  maker.SetFileWriteMode(1, static_cast<DWORD>(split & 0xFFFFFFFF), static_cast<DWORD>(split >> 32));
  return S_OK;
}

// Inserts a maker filter of the catalogue behind pin; its output 0 becomes pin.
HRESULT InsertMaker(CATVCtrl& object, int row, ComPtr<IPin>& pin) {
  // A separate variable, because pin is still needed as the source of the connection while the new
  // output is being fetched.
  ComPtr<IPin> out;
  HRESULT hr = object.ConnectMakerFilter(row, pin.Get(), &out);
  // pin moves on only when the filter is in place and has an output; otherwise the caller keeps
  // the pin it passed in.
  if (SUCCEEDED(hr) && out) pin = out;
  // Success without an output pin is turned into E_FAIL, so callers need to test only the result.
  return FAILED(hr) ? hr : (out ? S_OK : E_FAIL);
}

}  // namespace

// Logs and leaves the calling function. The do/while form makes it one statement, so it can follow
// an if without braces. text must be a string literal because it is joined to its neighbours at
// compile time, and hr is evaluated twice, so it must have no side effects.
#define NET_MPEG_FAIL(text, hr)                                                    \
  do {                                                                             \
    LogMessage(0, "[ATV][NetStreamZelkMPEG][ERROR]: " text ", 0x%X", (hr));        \
    return (hr);                                                                   \
  } while (0)

// Builds two chains and joins them at the sender. Video runs from the capture pin through optional
// noise reduction and scaling to the encoder; sound runs from the device or the sound card to its
// encoder. The variables video and audio name the open end of each chain as it grows, and a null
// video means a sound-only stream from there on.
HRESULT CATVCtrl::NetStreamZelkMPEG(LONG device, BOOL fm, BOOL ntsc, BOOL directSound, BOOL record, ULONG splitSize,
                                    const NetStreamParams& params) {
  // Starting values, handed to NetMpegValues together with the request before they are read here.
  // By their use below, 0 and 1 are the picture size, 2 the frame rate code, 3 to 9 go to the
  // video encoder, 10 to 14 to the audio encoder and 15 to 18 to the multiplexer.
  LONG v[21] = {640, 480, 3, 1, 2, 0, 4000, 1, 15, 3, 2, 44100, 11, 1, 2, 2048, 2, 0, 0, 1, 8000};
  NetMpegValues(params, ntsc, v);
  LogMessage(1, "[ATV][NetStreamZelkMPEG][ENTRY]: NTSC: %s", ntsc ? "Yes" : "No");
  LogMessage(1, "[ATV][NetStreamZelkMPEG][ENTRY]: DirectSound: %s", directSound ? "Yes" : "No");
  LogMessage(1, "[ATV][NetStreamZelkMPEG][ENTRY]: Audio capture: %d", device);
  InitialDeviceBaseGraph();
  if (!m_spCaptureFilter || !m_spCaptureBuilder) return E_POINTER;
  // v[2] is a code, not a rate. The capture pin needs the real frames per second, while the video
  // encoder further down is given the code itself.
  const double fps = FramesPerSecondOfCode(v[2]);
  // These start as the size wanted for the stream and come back as the size to capture. v[0] and
  // v[1] stay unchanged: if 640x480 is wanted and 720x480 comes back with scaler set, the device
  // captures 720x480 and the scaler is told 640x480.
  LONG width = v[0], height = v[1];
  BYTE scaler = 0;
  HRESULT hr = GetNetMpegAdaptableVideoBuf(ntsc, &width, &height, &scaler);
  if (FAILED(hr)) NET_MPEG_FAIL("GetNetMpegAdaptableVideoBuf fail", hr);
  // Size and rate are set while the capture pin is still unconnected, because the connection made
  // later settles its media type from them.
  hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, width, height);
  if (FAILED(hr)) NET_MPEG_FAIL("SetVideoBuffer fail", hr);
  hr = SetPinFrameRateByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, fps);
  if (FAILED(hr)) NET_MPEG_FAIL("SetFrameRate fail", hr);
  ComPtr<IPin> video;
  // TRUE asks for an unconnected pin and 0 for the first match, so this must run before something
  // else takes the capture pin.
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &video);
  if (FAILED(hr) || !video) NET_MPEG_FAIL("Find video capture capture pin fail", FAILED(hr) ? hr : E_FAIL);
  // Radio and sound-only streams end the picture in a null renderer. Resetting video is what makes
  // the later steps skip the video encoder, the video tee and multiplexer input 0.
  if (fm || params.audioOnly) {
    hr = ConnectNULLRender(video.Get());
    if (FAILED(hr)) NET_MPEG_FAIL("connect null render pin fail", hr);
    video.Reset();
  } else {
    // Only the tuner's picture passes through noise reduction, and it does so at capture size,
    // ahead of the scaler.
    if (m_nInputSource == kInputSourceTuner) {
      hr = InsertMaker(*this, CCorvexaFilters::kNoiseReductionRow, video);
      if (FAILED(hr)) NET_MPEG_FAIL("Connect noise reduction filter fail", hr);
    }
    if (scaler) {
      hr = InsertMaker(*this, CCorvexaFilters::kVideoScalerRow, video);
      if (FAILED(hr)) NET_MPEG_FAIL("ConnectVideoScaler filter fail", hr);
      // The size can be given only once InsertMaker has put the scaler in place. It is the stream
      // size from v, not the capture size in width and height.
      hr = m_ZelkFilters.SetVideoScalerSize(v[0], v[1]);
      if (FAILED(hr)) {
        LogMessage(0, "[CATVBaseGraph][ConnectVideoScaler] 0x%X", hr);
        return hr;
      }
    }
  }
  ComPtr<IPin> audio;
  // Direct sound comes from the capture device's own audio pin, otherwise from the sound card
  // numbered device. The format argument packs bits in the low word and channels in the high word:
  // 16 | (2 << 16) is 131088, meaning 16-bit stereo.
  if (directSound) {
    hr = GetVideoCaptureAudioPin(v[11], 16 | (2 << 16), &audio, nullptr, FALSE);
    if (FAILED(hr) || !audio) NET_MPEG_FAIL("GetVideoCaptureAudioPin fail", FAILED(hr) ? hr : E_FAIL);
  } else {
    hr = GetSoundCardAudioPin(device, v[11], 16 | (2 << 16), &audio, 1);
    if (FAILED(hr) || !audio) NET_MPEG_FAIL("GetSoundCardAudioPin fail", FAILED(hr) ? hr : E_FAIL);
  }
  // Sound-only streams have no video chain left to encode. In the encoder call the array order is
  // not kept: v[7] goes ahead of v[6], and v[2] to v[4] follow v[9].
  if (video) {
    hr = InsertMaker(*this, CCorvexaFilters::kVideoEncoderRow, video);
    if (FAILED(hr)) return hr;
    // The network stream is always constant rate, no peak.
    m_ZelkFilters.SetVideoEncoderParams(v[5], v[7], v[6], v[8], v[9], v[2], v[3], v[4], 1, 0);
  }
  // The sound chain exists in both cases, so its encoder is inserted without a test.
  hr = InsertMaker(*this, CCorvexaFilters::kAudioEncoderRow, audio);
  if (FAILED(hr)) return hr;
  m_ZelkFilters.SetAudioEncoderParams(v[11], v[12], v[13], v[14], v[10]);
  // Counted in KB and wider than 32 bits, so the file writer takes it as a low and a high half.
  // 700 MB is 716800 KB, which gives 716800 and 0. It matters only when recording.
  const ULONGLONG split = NetSplitValue(splitSize, params.format);

  // m_ZelkFilters keeps the multiplexer and mux receives a pointer to it. The lambda returns its
  // own result and leaves hr to the caller, which assigns it in the same test.
  auto makeMux = [&](ComPtr<IBaseFilter>& mux) -> HRESULT {
    HRESULT made = m_ZelkFilters.CreateMultiplexer();
    if (FAILED(made)) return made;
    mux = m_ZelkFilters.GetMultiplexer();
    return m_pGraphBuilder->AddFilter(mux.Get(), CCorvexaFilters::GetMultiplexerName());
  };
  // Input 0 takes video and input 1 takes audio in both transports. Without video, input 0 simply
  // stays unconnected.
  auto muxInput = [&](IBaseFilter* mux, int index, IPin* pin) -> HRESULT {
    ComPtr<IPin> input;
    HRESULT found = GetPin(mux, PINDIR_INPUT, index, &input);
    if (FAILED(found) || !input) return FAILED(found) ? found : E_FAIL;
    return m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr);
  };

  // This transport sends the elementary streams separately, so a multiplexer is built only when a
  // file is wanted as well.
  if (params.transport == 1) {
    if (record) {
      // Each encoded stream is split by a tee: one output feeds the multiplexer and the file, the
      // other goes on to the sender. Both therefore carry the same encoded data.
      ComPtr<IBaseFilter> videoTee, audioTee, mux;
      if (video && !(videoTee = AddTee(m_pGraphBuilder.Get(), video.Get(), u"Video InfTee Filter", &hr)))
        NET_MPEG_FAIL("connect Video InfTee filter fail", hr);
      if (!(audioTee = AddTee(m_pGraphBuilder.Get(), audio.Get(), u"Audio InfTee Filter", &hr)))
        NET_MPEG_FAIL("connect Audio InfTee filter fail", hr);
      if (FAILED(hr = makeMux(mux))) NET_MPEG_FAIL("create mpeg2 mux fail", hr);
      if (videoTee) {
        if (FAILED(hr = muxInput(mux.Get(), 0, NextFree(videoTee.Get()).Get())))
          NET_MPEG_FAIL("connect video tee to mpeg2 mux fail", hr);
        // The first output is connected to the multiplexer by now, so this fetches the other one
        // for the sender.
        video = NextFree(videoTee.Get());
      }
      if (FAILED(hr = muxInput(mux.Get(), 1, NextFree(audioTee.Get()).Get())))
        NET_MPEG_FAIL("connect audio tee to mpeg2 mux fail", hr);
      // In both transports the parameters are set after the inputs are connected and before the
      // output pin is fetched and connected.
      if (FAILED(hr = m_ZelkFilters.SetMultiplexerParams(v[15], v[16], v[17], 1, v[18])))
        NET_MPEG_FAIL("set mpeg2 mux param fail", hr);
      ComPtr<IPin> muxOut;
      if (FAILED(hr = GetPin(mux.Get(), PINDIR_OUTPUT, 0, &muxOut)) || !muxOut)
        NET_MPEG_FAIL("find mpeg2 mux output pin fail", FAILED(hr) ? hr : E_FAIL);
      if (FAILED(hr = ConnectNetFileWriter(*this, muxOut.Get(), params.fileName, split)))
        NET_MPEG_FAIL("ConnectMpegFileWriter fail", hr);
      audio = NextFree(audioTee.Get());
    }
    // The first two arguments carry separate streams and the third a finished multiplexed one;
    // here the third stays empty. video may be null for sound only.
    return ConnectAmsSender(video.Get(), audio.Get(), nullptr, params);
  }
  if (params.transport == 2) {
    // Here the multiplexer belongs to the network path itself, so it is built whether or not a
    // file is recorded.
    ComPtr<IBaseFilter> mux;
    if (FAILED(hr = makeMux(mux))) NET_MPEG_FAIL("create mpeg mux fail", hr);
    if (video && FAILED(hr = muxInput(mux.Get(), 0, video.Get()))) NET_MPEG_FAIL("connect video pin to mpeg mux fail", hr);
    if (FAILED(hr = muxInput(mux.Get(), 1, audio.Get()))) NET_MPEG_FAIL("connect audio pin to mpeg mux fail", hr);
    if (FAILED(hr = m_ZelkFilters.SetMultiplexerParams(v[15], v[16], v[17], 1, v[18])))
      NET_MPEG_FAIL("set mpeg2 mux param fail", hr);
    ComPtr<IPin> stream;
    if (FAILED(hr = GetPin(mux.Get(), PINDIR_OUTPUT, 0, &stream)) || !stream)
      NET_MPEG_FAIL("find mpeg mux output pin fail", FAILED(hr) ? hr : E_FAIL);
    if (record) {
      // The tee sits behind the multiplexer, so the file and the network get the same program
      // stream and nothing is encoded or multiplexed twice.
      ComPtr<IBaseFilter> tee = AddTee(m_pGraphBuilder.Get(), stream.Get(), u"Mux InfTee Filter", &hr);
      if (!tee) NET_MPEG_FAIL("Create Mux InfTee Filter fail", hr);
      if (FAILED(hr = ConnectNetFileWriter(*this, NextFree(tee.Get()).Get(), params.fileName, split)))
        NET_MPEG_FAIL("ConnectMpegFileWriter fail", hr);
      stream = NextFree(tee.Get());
    }
    return ConnectAmsSender(nullptr, nullptr, stream.Get(), params);
  }
  // Another transport value is turned down only here, when the capture and encoder chains are
  // already in the graph.
  return E_NOTIMPL;
}

#undef NET_MPEG_FAIL

#define NET_PCM_FAIL(text, hr)                                                    \
  do {                                                                            \
    LogMessage(0, "[ATV][NetStreamPCM][ERROR]: " text ", 0x%X", (hr));            \
    return (hr);                                                                  \
  } while (0)

// The radio flag and the split size are left unnamed because neither changes this path: the
// picture is always discarded and the file gets no requested split.
HRESULT CATVCtrl::NetStreamPCM(LONG device, BOOL, BOOL ntsc, BOOL directSound, BOOL record, ULONG,
                               const NetStreamParams& params) {
  LogMessage(0, "[ATV][NetStreamPCM][Entry]");
  HRESULT hr = InitialDeviceBaseGraph();
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamPCM][ERROR]: InitialDeviceBaseGraph fail 0x%X", hr);
    return hr;
  }
  // The section's sample rate, bits and channels are its first three values.
  LONG section[3] = {};
  std::memcpy(section, params.formatParams, sizeof section);
  // Zero or negative values fall back to 48000 Hz, 16 bits and 2 channels one by one, so a section
  // of 44100, 0, 0 gives 44100 Hz, 16-bit stereo.
  const LONG rate = section[0] > 0 ? section[0] : 48000;
  const LONG bits = section[1] > 0 ? section[1] : 16;
  const LONG channels = section[2] > 0 ? section[2] : 2;
  // The picture only runs into the null renderer below, so its size does not affect the stream:
  // 320x240 for NTSC, otherwise 320x288.
  hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, 320, ntsc ? 240 : 288);
  if (FAILED(hr)) NET_PCM_FAIL("SetVideoBuffer fail", hr);
  ComPtr<IPin> video;
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &video);
  if (FAILED(hr) || !video) NET_PCM_FAIL("Find video capture capture pin fail", FAILED(hr) ? hr : E_FAIL);
  if (FAILED(hr = ConnectNULLRender(video.Get()))) NET_PCM_FAIL("ConnectNULLRender fail", hr);
  ComPtr<IPin> audio;
  if (directSound) {
    hr = GetVideoCaptureAudioPin(rate, bits | (channels << 16), &audio, nullptr, TRUE);
    if (FAILED(hr) || !audio) NET_PCM_FAIL("GetVideoCaptureAudioPin fail", FAILED(hr) ? hr : E_FAIL);
  } else {
    hr = GetSoundCardAudioPin(device, rate, bits | (channels << 16), &audio, 1);
    if (FAILED(hr) || !audio) NET_PCM_FAIL("GetSoundCardAudioPin fail", FAILED(hr) ? hr : E_FAIL);
  }
  // The section is the record mode's WAV block: its compressor name picks the MP3 or the WAV chain,
  // each ending in a pin instead of a file.
  WavRecordParams wav{};
  std::memcpy(&wav, params.formatParams, sizeof wav);
  // Ends the name at index 127 at the latest, so reading it as a string stops there even if the
  // block came without a terminator.
  wav.audioCodecName[127] = 0;
  const bool mp3 = IsMP3EncoderName(wav.audioCodecName);
  ComPtr<IPin> encoded;
  hr = mp3 ? ConnectRawDataMp3Encode(audio.Get(), params.fileName, wav, &encoded)
           : ConnectRawDataWaveEncode(audio.Get(), params.fileName, wav, &encoded);
  if (FAILED(hr) || !encoded) {
    // A chain that reports success but hands back no pin must still count as a failure, or the
    // function would return success with nothing sent.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    // Two calls are needed because the macro joins its text at compile time and cannot take one
    // chosen at run time.
    if (mp3) NET_PCM_FAIL("ConnectRawDataMp3Encode fail", hr);
    NET_PCM_FAIL("ConnectRawDataWaveEncode fail", hr);
  }
  audio = encoded;
  if (record) {
    // The tee follows the compressor, so the file and the network share one encoded stream.
    ComPtr<IBaseFilter> tee = AddTee(m_pGraphBuilder.Get(), audio.Get(), u"Audio InfTee Filter", &hr);
    if (!tee) NET_PCM_FAIL("connect Audio InfTee filter fail", hr);
    ComPtr<IPin> toFile = NextFree(tee.Get());
    if (!toFile) NET_PCM_FAIL("find Audio InfTee Output Pin fail", E_FAIL);
    ComPtr<IBaseFilter> writer;
    // The two formats use writers from different filter sets. Both end up in writer, so the
    // connection below is common to them.
    if (mp3) {
      if (FAILED(hr = m_ZelkFilters.CreateFileWriteW(params.fileName))) return hr;
      writer = m_ZelkFilters.GetFileWrite();
      m_pGraphBuilder->AddFilter(writer.Get(), CCorvexaFilters::GetFileWriteName());
    } else {
      if (FAILED(hr = m_MSFilters.CreateWavFileWriter(params.fileName))) return hr;
      writer = m_MSFilters.GetWavFileWriter();
      m_pGraphBuilder->AddFilter(writer.Get(), m_MSFilters.GetWavFileWriterName());
    }
    ComPtr<IPin> writerIn;
    GetPin(writer.Get(), PINDIR_INPUT, 0, &writerIn);
    if (!writerIn) return E_FAIL;
    if (FAILED(hr = m_pGraphBuilder->ConnectDirect(toFile.Get(), writerIn.Get(), nullptr))) return hr;
    // Applies to the MP3 writer alone. The low half is all ones and the high half zero, a split
    // value of 4294967295 KB or just under 4 TB.
    if (mp3) m_ZelkFilters.SetFileWriteMode(1, 0xFFFFFFFFu, 0);
    // Must come after toFile is connected, since only then does the tee offer a further output for
    // the sender.
    audio = NextFree(tee.Get());
    if (!audio) NET_PCM_FAIL("find Audio InfTee Output Pin fail", E_FAIL);
  }
  // The same encoded pin goes into a different slot by transport: as the audio stream for 1, as
  // the single finished stream for 2.
  if (params.transport == 1) hr = ConnectAmsSender(nullptr, audio.Get(), nullptr, params);
  else if (params.transport == 2) hr = ConnectAmsSender(nullptr, nullptr, audio.Get(), params);
  else return E_NOTIMPL;
  if (FAILED(hr)) LogMessage(0, "[ATV][NetStreamPCM][ERROR]: Connect AMS Sender fail, 0x%X", hr);
  return hr;
}

#undef NET_PCM_FAIL

// The Windows Media profile decides what is built: it is read first, and its sound format, its
// picture height and whether it has video at all steer the later steps. No encoder is inserted
// here; the streams go to the sender, and to the ASF writer when recording.
HRESULT CATVCtrl::NetStreamWMF(LONG device, BOOL fm, BOOL ntsc, BOOL directSound, BOOL record, ULONG,
                               const NetStreamParams& params) {
  LogMessage(1, "[ATV][NetStreamWMF][ENTRY]: FM: %s, NTSC: %s, DirectSound: %s, Audio capture: %d", fm ? "Yes" : "No",
             ntsc ? "Yes" : "No", directSound ? "Yes" : "No", device);
  HRESULT hr = InitialDeviceBaseGraph();
  if (FAILED(hr)) return hr;
  WMProfileInfo info{};
  // For format 8 the parameter block begins with a profile GUID. For the other formats it begins
  // with the bytes of an IWMProfile pointer.
  if (params.format == 8) {
    GUID profileId{};
    std::memcpy(&profileId, params.formatParams, sizeof profileId);
    // The profile manager's own answer for a profile it does not know.
    ComPtr<IWMProfileManager> manager;
    ComPtr<IWMProfile> profile;
    hr = WMCreateProfileManager(&manager);
    if (SUCCEEDED(hr)) hr = manager->LoadProfileByID(profileId, &profile);
    if (SUCCEEDED(hr)) hr = CMSFilters::GetWMProfileInfo(profile.Get(), &info);
  } else {
    IWMProfile* profile = nullptr;
    // Copies the pointer value, not the profile. No reference is added or released here, so the
    // caller must keep the profile alive for the whole call.
    std::memcpy(&profile, params.formatParams, sizeof profile);
    hr = profile ? CMSFilters::GetWMProfileInfo(profile, &info) : E_POINTER;
  }
  // Tests for S_OK exactly, so a success code such as S_FALSE is refused too and returned as
  // E_FAIL. Radio has no picture to offer, so a profile with video is refused for it.
  if (hr != S_OK || (fm && info.hasVideo)) {
    LogMessage(0, "[ATV][NetStreamWMF][ERROR]: Current Profile not support");
    return FAILED(hr) ? hr : E_FAIL;
  }
  const LONG width = fm ? (ntsc ? 320 : 352) : 720;
  const LONG height = fm ? (ntsc ? 240 : 288) : (ntsc ? 480 : 576);
  hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, width, height);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamWMF][ERROR]: SetVideoBuffer fail, 0x%X", hr);
    return hr;
  }
  ComPtr<IPin> video;
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &video);
  if (FAILED(hr) || !video) {
    hr = FAILED(hr) ? hr : E_FAIL;
    LogMessage(0, "[ATV][NetStreamWMF][ERROR]: Find video capture capture pin fail, 0x%X", hr);
    return hr;
  }
  // With a sound-only profile or radio the picture ends in a null renderer, and the null video
  // then tells the tee and sender steps to leave it out.
  if ((!info.hasVideo && info.hasAudio) || fm) {
    if (FAILED(hr = ConnectNULLRender(video.Get()))) {
      LogMessage(0, "[ATV][NetStreamWMF][ERROR]: connect null render fail, 0x%X", hr);
      return hr;
    }
    video.Reset();
  }
  ComPtr<IPin> audio;
  // Rate and format come from the profile, packed as bits plus channels in the high word. A
  // profile without sound passes 0 for both, yet an audio pin is still required below.
  const LONG rate = info.hasAudio ? static_cast<LONG>(info.audioSamplesPerSec) : 0;
  const LONG format = info.hasAudio ? (info.audioBitsPerSample | (info.audioChannels << 16)) : 0;
  ComPtr<IPin> raw;
  if (!directSound)
    hr = GetSoundCardAudioPin(device, rate, format, &audio, 1);
  else
    hr = GetVideoCaptureAudioPin(rate, format, &raw, &audio, TRUE);
  if (directSound && (FAILED(hr) || !audio)) {
    // Without an ACM wrapper the capture pin itself is set to the profile's sound.
    raw.Reset();
    audio.Reset();
    hr = GetVideoCaptureAudioPin(rate, format, &audio, nullptr, TRUE);
  }
  if (FAILED(hr) || !audio) return FAILED(hr) ? hr : E_FAIL;
  if (record) {
    // The record file: the record mode's ASF writer on a second output of a tee on each stream,
    // configured by the same profile as the sender.
    ComPtr<IBaseFilter> videoTee, audioTee;
    if (video && !(videoTee = AddTee(m_pGraphBuilder.Get(), video.Get(), u"Video InfTee Filter", &hr))) return hr;
    if (!(audioTee = AddTee(m_pGraphBuilder.Get(), audio.Get(), u"Audio InfTee Filter", &hr))) return hr;
    // One output from each tee. The second outputs are fetched only after the ASF writer is
    // connected, as a tee has no further one to give before that.
    ComPtr<IPin> videoToFile = videoTee ? NextFree(videoTee.Get()) : nullptr, audioToFile = NextFree(audioTee.Get());
    // A null video pin is an error only where a video tee exists; without the tee it just means
    // there is no picture.
    if ((videoTee && !videoToFile) || !audioToFile) return E_FAIL;
    if (params.format == 8) {
      GUID profileId{};
      std::memcpy(&profileId, params.formatParams, sizeof profileId);
      hr = ConnectASFWriterByGuid(videoToFile.Get(), audioToFile.Get(), params.fileName, profileId);
    } else {
      IWMProfile* profile = nullptr;
      std::memcpy(&profile, params.formatParams, sizeof profile);
      hr = ConnectASFWriterByProfile(videoToFile.Get(), audioToFile.Get(), params.fileName, profile);
    }
    if (FAILED(hr)) return hr;
    // From here the variables name the tees' remaining outputs, so the sender call is the same
    // with and without recording.
    video = videoTee ? NextFree(videoTee.Get()) : nullptr;
    audio = NextFree(audioTee.Get());
    if ((videoTee && !video) || !audio) return E_FAIL;
  }
  hr = ConnectAmsSender(video.Get(), audio.Get(), nullptr, params);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamWMF][ERROR]: Connect AMS Sender fail, 0x%X", hr);
    return hr;
  }
  // Runs after the sender is connected, as it sets a value on it. Only the full 480 or 576 line
  // capture passes the test; radio sizes end at 288.
  if (height > 288 && video) {
    // The value is 2 when the capture has at least twice the profile's lines, otherwise 1.
    // Capturing 480 lines for a 240-line profile gives 2; for a 288-line profile 480 is below 576,
    // so it gives 1. An unknown height of 0 also gives 1.
    const LONG deinterlace = info.videoHeight > 0 && height >= 2 * static_cast<LONG>(info.videoHeight) ? 2 : 1;
    m_ZelkFilters.SetAmsSenderStreamValue(deinterlace);
    m_MSFilters.SetASFWriterDeinterlaceMode(static_cast<DWORD>(deinterlace));
  }
  return hr;
}

// ---- AVI (format 5): an installed compressor pair by name, the AVI Mux, the sender ----

HRESULT CATVCtrl::NetStreamAVI(LONG device, BOOL ntsc, BOOL directSound, BOOL, ULONG, const NetStreamParams& params) {
  AviRecordParams avi{};
  // The copy below reads sizeof avi bytes from the parameter block, so a structure that outgrows
  // the block stops the build instead of reading past its end.
  static_assert(sizeof avi <= sizeof params.formatParams);
  std::memcpy(&avi, params.formatParams, sizeof avi);
  avi.videoCodecName[127] = 0;
  avi.audioCodecName[127] = 0;
  LogMessage(1, "[ATV][NetStreamAVI][ENTRY]: NTSC: %s, DirectSound: %s, Audio capture: %d, %dx%d", ntsc ? "Yes" : "No",
             directSound ? "Yes" : "No", device, avi.width, avi.height);
  // YUY2 is captured when no compressor is named or the named one accepts it; other compressors
  // are fed RGB24. The choice also decides whether noise reduction may be used.
  const bool yuy2 = avi.videoCodecName[0] == 0 || IsYUY2VideoCodec(avi.videoCodecName);
  if (yuy2) LogMessage(1, "[ATV][NetStreamAVI][DEBUG]: Can use YUY2");
  HRESULT hr = InitialDeviceBaseGraph();
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamAVI][ERROR] InitialDeviceBaseGraph fail: 0x%X", hr);
    return hr;
  }
  // Values 0 to 4 select the TV standard's own rate, 29.97 or 25. Others are thousandths of a
  // frame per second, so 15000 means 15.0.
  const double fps = avi.frameRate >= 0 && avi.frameRate <= 4 ? (ntsc ? 29.97 : 25.0) : avi.frameRate / 1000.0;
  hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24,
                              avi.width, avi.height);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamAVI][ERROR]: SetVideoBuffer fail, 0x%X", hr);
    return hr;
  }
  hr = SetPinFrameRateByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, fps);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamAVI][ERROR]: SetFrameRate fail, 0x%X", hr);
    return hr;
  }
  ComPtr<IPin> video;
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &video);
  if (FAILED(hr) || !video) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[ATV][NetStreamAVI][ERROR]: Find video capture capture pin fail, 0x%X", hr);
    return hr;
  }
  // The filter is used only for a YUY2 picture from the tuner; an RGB24 capture goes straight to
  // the compressor.
  if (yuy2 && m_nInputSource == kInputSourceTuner && FAILED(hr = InsertMaker(*this, CCorvexaFilters::kNoiseReductionRow, video)))
    return hr;
  ComPtr<IPin> audio;
  const LONG format = avi.audioBits | (avi.audioChannels << 16);
  if (directSound) {
    ComPtr<IPin> raw;
    // Only audio, the second pin handed back, is used further on. Unlike NetStreamWMF there is no
    // second attempt with the plain capture pin, so a missing one ends the build.
    hr = GetVideoCaptureAudioPin(avi.audioSampleRate, format, &raw, &audio, TRUE);
    if (FAILED(hr) || !audio) {
      if (SUCCEEDED(hr)) hr = E_FAIL;
      LogMessage(0, "[ATV][NetStreamAVI]GetVideoCaptureAudioPin fail 0x%X", hr);
      return hr;
    }
  } else {
    hr = GetSoundCardAudioPin(device, avi.audioSampleRate, format, &audio, 1);
    if (FAILED(hr) || !audio) {
      if (SUCCEEDED(hr)) hr = E_FAIL;
      LogMessage(0, "[ATV][NetStreamAVI]GetSoundCardAudioPin fail 0x%X", hr);
      return hr;
    }
  }
  ComPtr<IPin> muxed;
  // The chain ends in the multiplexer's output pin, which is handed back so that the sender can be
  // attached to it.
  hr = ConnectAviEncode(video.Get(), audio.Get(), nullptr, avi, &muxed);
  if (FAILED(hr) || !muxed) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[ATV][NetStreamAVI]config avi mux param fail 0x%X", hr);
    return hr;
  }
  // The AVI stream is always passed as one finished stream in the third slot, whatever transport
  // the parameters ask for.
  hr = ConnectAmsSender(nullptr, nullptr, muxed.Get(), params);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][NetStreamAVI]connect ams sender fail 0x%X", hr);
    return hr;
  }
  // Interleaving is an extra step on a graph that is already complete: if the multiplexer lacks
  // the interface or refuses the mode, hr keeps the sender's result and the stream still counts as
  // built.
  if (ComPtr<IBaseFilter> mux = m_MSFilters.GetAVIMux()) {
    ComPtr<IConfigInterleaving> interleaving;
    if (SUCCEEDED(mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&interleaving))) && interleaving)
      interleaving->put_Mode(INTERLEAVE_FULL);
  }
  return hr;
}

