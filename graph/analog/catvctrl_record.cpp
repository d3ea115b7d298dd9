// The analog record mode: RecordMode dispatches the block to one chain, then chooses how the
// recording is cut into files. The chains share one capture front; each adds its encoders and
// writer (maker MPEG and H.264, AVI, WAV, MP3, Windows Media).
#include <cstring>
#include <initializer_list>
#include <string>

#include "graph/analog/card_models.h"
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "graph/core/record_volume.h"
#include "graph/core/video_device.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/utf.h"

namespace {

const char* YesNo(BOOL flag) { return flag ? "Yes" : "No"; }

// Bits per sample in the low 16 bits, channels in the high 16 bits.
constexpr LONG kStereo16 = 16 | (2 << 16);

// A chain's entry lines: the FM line only for the chains that take the flag, then the standard,
// the sound path, the audio device and the split size, then the chain's own values.
struct LoggedValue {
  const char* word;
  LONG value;
};
void LogChainEntry(const char* tag, const BOOL* fm, BOOL ntsc, BOOL directSound, LONG audioDevice, DWORD split,
                   std::initializer_list<LoggedValue> values) {
  if (fm) LogMessage(1, "[ATV][%s][ENTRY]: Is FM Mode: %s", tag, YesNo(*fm));
  LogMessage(1, "[ATV][%s][ENTRY]: NTSC: %s", tag, YesNo(ntsc));
  LogMessage(1, "[ATV][%s][ENTRY]: DirectSound: %s", tag, YesNo(directSound));
  LogMessage(1, "[ATV][%s][ENTRY]: Audio capture: %d", tag, audioDevice);
  LogMessage(1, "[ATV][%s][ENTRY]: Splite size: %u", tag, split);
  for (const LoggedValue& v : values) LogMessage(1, "[ATV][%s][ENTRY]: %s: %d", tag, v.word, v.value);
}

// Gives the layout of kStereo16 for any pair: 16 bits and 2 channels become 0x00020010. Both
// halves are masked, so an oversized value cannot spill into the other half.
LONG PackFormat(LONG bits, LONG channels) { return (bits & 0xFFFF) | ((channels & 0xFFFF) << 16); }

// Code 3 and any unknown code fall to 29.97. The result is never 0, so the MPEG chain always has
// BuildCaptureFront set a rate on the capture pin.
double MpegFrameRate(LONG code) {
  switch (code) {
    case 0: return 23.97;
    case 1: return 24.0;
    case 2: return 25.0;
    case 4: return 30.0;
    default: return 29.97;
  }
}

}  // namespace

// The plan a chain hands to BuildCaptureFront. The defaults describe a chain that records video:
// noise reduction, a tee, a scaled preview and a renderer that must connect. Each chain changes
// just the fields where it differs. The tag and the size have no defaults and come first, so the
// chains can give them in braces.
struct CATVCtrl::CaptureFront {
  const char* tag;
  SIZE size;
  double frameRate = 0;          // 0: the pin's rate stays
  bool deviceApiSwitch = false;  // the device-API object is told a record graph follows
  enum class Fm { None, BeforeConverter, AfterConverter } fm = Fm::None;  // the picture only drains
  bool noiseReduction = true;                                             // tuner input only
  bool snapshotMode = false;                                              // filter mode by width
  bool smartTee = true;   // a record branch for the video
  bool downScale = true;  // on the preview branch
  bool rendererFatal = true;
};

// An exact, case-sensitive comparison: a codec name that differs in one letter sends RecordWave to
// the wave encoder instead of the MP3 encoder.
bool CATVCtrl::IsMP3EncoderName(const std::u16string& name) {
  return name == u"MPEG Layer-3" || name == u"LAME Audio Encoder" || name == u"LAME MPEG Layer III Audio Encoder";
}

// Builds the graph downstream from the capture pin. The variable pin is the open end: each stage
// connects to it and then replaces it with its own output. Both out pins are optional. recordPin
// gets the tee's capture branch and is left alone when the plan has no tee or ends early for FM;
// capturePin gets the card's own output pin. On failure the filters added so far stay in the
// graph, and RecordMode clears them with CloseVideo.
HRESULT CATVCtrl::BuildCaptureFront(const CaptureFront& plan, IPin** recordPin, IPin** capturePin) {
  const char* tag = plan.tag;
  InitialDeviceBaseGraph();
  if (!m_spCaptureFilter || !m_spCaptureBuilder) return E_POINTER;
  if (plan.deviceApiSwitch && m_spDeviceAPI) {
    ComPtr<IDeviceCloseNotice> notice;
    if (SUCCEEDED(m_spDeviceAPI->QueryInterface(IID_IDeviceCloseNotice, reinterpret_cast<void**>(&notice))) && notice)
      notice->NotifyClose(1);
  }
  bool uyvy = false;
  HRESULT hr = SetCaptureFormat(plan.size, &uyvy, tag);
  // Either a failed format or a card that settled on UYVY counts as a refusal of YUY2, and both
  // lead to the converter further down.
  const bool yuy2Refused = FAILED(hr) || uyvy;
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][%s][ERROR]: SetVideoBuffer fail, 0x%X", tag, hr);
    // A refused picture format ends the recording unless the input is FM radio, where the picture
    // is not recorded. Card 502 gets no such exception.
    if (m_nCardModelId == 502 || m_nInputSource != kInputSourceFmRadio) return hr;
  }
  // The WAV, MP3 and Windows Media chains leave the rate at 0 and so skip this. A negative rate is
  // skipped too.
  if (plan.frameRate > 0) SetPinFrameRateByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, plan.frameRate);

  ComPtr<IPin> pin;
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &pin);
  if (FAILED(hr) || !pin) {
    // A search that succeeds without giving a pin must not reach the caller as success, so it
    // becomes E_FAIL.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[ATV][%s][ERROR]: Find video capture capture pin fail, 0x%X", tag, hr);
    return hr;
  }
  // Handed out before the FM exits, so that RecordH264 has the pin in FM mode too, when no tee is
  // built.
  if (capturePin) pin.CopyTo(capturePin);
  // For WAV and MP3 from FM radio the picture ends here in a null renderer, ahead of the
  // converter. recordPin stays unset.
  if (plan.fm == CaptureFront::Fm::BeforeConverter) {
    ConnectNULLRender(pin.Get());
    return S_OK;
  }
  // InsertUYVYConverter is given pin itself, not its raw pointer, and the stages below go on from
  // that same variable. Card 502 goes on without a converter even when YUY2 was refused.
  if (yuy2Refused && m_nCardModelId != 502) {
    hr = InsertUYVYConverter(pin, tag);
    if (FAILED(hr)) return hr;
  }
  // The second FM exit, used by the H.264 and Windows Media chains: the null renderer sits behind
  // the converter, if one was needed.
  if (plan.fm == CaptureFront::Fm::AfterConverter) {
    ConnectNULLRender(pin.Get());
    return S_OK;
  }
  ComPtr<IPin> next;
  // Both conditions must hold: the Windows Media video chain turns noise reduction off in its
  // plan, and inputs other than the tuner skip it in every chain.
  if (plan.noiseReduction && m_nInputSource == kInputSourceTuner) {
    hr = ConnectNoiseReduction(pin.Get(), &next);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][%s][ERROR]: Connect noise reduction filter fail, 0x%X", tag, hr);
      return hr;
    }
    pin = std::move(next);
  }
  hr = ConnectSnapshot(pin.Get(), &next);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][%s][ERROR]: Connect Snapshot filter fail, 0x%X", tag, hr);
    return hr;
  }
  pin = std::move(next);
  // The width picks the mode: 352 gives 0, while 480 and 720 give 2. It is set after
  // ConnectSnapshot has put the filter in place.
  if (plan.snapshotMode) m_ZelkFilters.SetSnapshotDeinterlaceMode(plan.size.cx < 480 ? 0 : 2);
  if (plan.smartTee) {
    ComPtr<IPin> preview, capture;
    hr = ConnectSmartTee(pin.Get(), &preview, &capture);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][%s][ERROR]: Connect smart tee fail, 0x%X", tag, hr);
      return hr;
    }
    // The record branch leaves at the tee, ahead of the DownScale filter and the picture inserts.
    // What is added below therefore changes the preview and not the recorded picture.
    if (recordPin) capture.CopyTo(recordPin);
    pin = preview;
    if (plan.downScale) {
      hr = ConnectDownScale(pin.Get(), &next);
      if (FAILED(hr)) {
        LogMessage(0, "[ATV][%s][ERROR]: Connect down scale fail, 0x%X", tag, hr);
        return hr;
      }
      pin = std::move(next);
      m_ZelkFilters.SetDownScaleMode(0);
    }
  }
  ConnectPictureInserts(pin);
  hr = ConnectVideoRenderBySetting(pin.Get());
  // The audio-only chains clear rendererFatal: a preview that cannot be shown is then reported as
  // S_OK and the sound is still recorded.
  return plan.rendererFatal ? hr : S_OK;
}

// Returns the pin the encoder is to be fed from. Without directSound it comes from the sound card
// given by audioDevice. With directSound it comes from the video capture device, audioDevice is
// not used, and a second, live pin is rendered for listening.
HRESULT CATVCtrl::GetRecordAudioPin(LONG audioDevice, BOOL directSound, LONG sampleRate, LONG format, IPin** pin) {
  if (!directSound) return GetSoundCardAudioPin(audioDevice, sampleRate, format, pin, 0);
  ComPtr<IPin> live;
  HRESULT hr = GetVideoCaptureAudioPin(sampleRate, format, &live, pin, FALSE);
  if (FAILED(hr)) return hr;
  // Only the record pin decides the result: what happens while rendering the live pin does not
  // fail the recording.
  RenderRawDataAudioAutoRender(live.Get(), IsCard(m_nCardModelId, {148, 159}) ? 1 : 2);
  return hr;
}

// ---- RecordMode ----

HRESULT CATVCtrl::RecordMode(LONG audioDevice, LONG inputType, LONG ntsc, LONG directSound, LONG splitSizeMB,
                             RecordFormatParams params, LONG) {
  // The path is ended by force at its last used index before Begin, the volume lookup and the
  // writers read it as a string.
  params.outputPath[259] = 0;
  m_nInputSource = inputType;
  m_bNTSC = ntsc;
  m_bDirectSound = directSound;
  // Stored before the chain is built, because the steps below read these members:
  // BuildCaptureFront looks at m_nInputSource and RecordZelkMPEG at m_RecordParams.kind. The copy
  // is taken before NormaliseRecordSize, so it holds the size as the caller gave it.
  m_RecordParams = params;
  {
    // The lock covers Begin alone and is released before the chain is built, so building the graph
    // does not hold up others that need the record state.
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    m_record.Begin(params.outputPath, 0);
  }
  const BOOL fm = inputType == kInputSourceFmRadio ? 1 : 0;
  const DWORD split = static_cast<DWORD>(splitSizeMB);
  const LONG format = params.kind;
  // A kind that matches no case keeps E_FAIL and goes through the same clean-up as a chain that
  // failed.
  HRESULT hr = E_FAIL;
  switch (format) {
    // The five MPEG kinds share one chain. Their differences are turned into the values of
    // MpegRecordParams first, and the chain looks at the kind again only to choose the writer's
    // split size.
    case kRecordMpeg1: case kRecordMpeg2: case kRecordVcd: case kRecordSvcd: case kRecordDvd: {
      MpegRecordParams mpeg{};
      ConvertMpegRecordParams(params, ntsc, &mpeg);
      hr = RecordZelkMPEG(audioDevice, ntsc, directSound, split, params.outputPath, mpeg);
      break;
    }
    case kRecordAvi:
      NormaliseRecordSize(params, ntsc, SizeRule::Avi);
      hr = RecordAVI(audioDevice, ntsc, directSound, split, params.outputPath, ReadAviRecordParams(params));
      break;
    // The MP3 chain takes no parameter struct: block values 0, 1 and 2 are its sample rate, bits
    // and channels.
    case kRecordMp3:
      hr = RecordMP3(audioDevice, fm, ntsc, directSound, split, params.outputPath, RecordBlockValue(params, 0),
                     RecordBlockValue(params, 1), RecordBlockValue(params, 2));
      break;
    case kRecordWav:
      hr = RecordWave(audioDevice, fm, ntsc, directSound, split, params.outputPath, ReadWavRecordParams(params));
      break;
    case kRecordWmGuid: case kRecordWmProfile:
      hr = RecordWMF(audioDevice, fm, ntsc, directSound, split, params.outputPath, params);
      break;
    case kRecordH264:
      NormaliseRecordSize(params, ntsc, SizeRule::H264);
      hr = RecordH264(audioDevice, fm, ntsc, directSound, split, params);
      break;
    default:
      break;
  }
  if (SUCCEEDED(hr)) {
    // Set ahead of the split choice below, so the branch where the timer does not start has to put
    // it back to kAnalogModeNone.
    m_nGraphMode = kAnalogModeRecord;
    if (m_spDeviceAPI) {
      ComPtr<IDeviceCI> mode;
      if (SUCCEEDED(m_spDeviceAPI->QueryInterface(IID_IDeviceCI, reinterpret_cast<void**>(&mode))) && mode)
        mode->SetGraphMode(fm ? 5 : 2);
    }
    // The V-Chip of card 164 and the captions (with their dump) keep working while recording.
    if (m_nCardModelId == 164) {
      ComPtr<IPin> cc;
      m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, &cc);
      if (cc) ConnectVChipDecoder(cc.Get());
    }
    // Captions are optional. If RenderCC fails, its filters are taken out again and the recording
    // goes on; hr is not touched.
    if (ntsc && m_nCardModelId != 118 && FAILED(RenderCC())) RemoveCCFilters();
    // Three ways to cut the recording. A file writer filter reports through its callback, except
    // for MPEG-1, VCD, MP3 and WAV. An H.264 recording without that writer uses the callback of
    // the MP4 multiplexer. Whatever remains, such as WAV or a chain that created neither filter,
    // is cut by the timer. Moving a format from one way to another also means changing the size
    // its chain gives to the writer.
    const bool fileWrite = !m_ZelkFilters.IsFileWriteNull();
    if (fileWrite && format != kRecordMpeg1 && format != kRecordVcd && format != kRecordMp3 && format != kRecordWav) {
      m_ZelkFilters.SetFileWriteCallback(&CATVBaseGraph::FileWriteCallback, this);
    } else if (!m_ZelkFilters.IsMP4MultiplexerNull() && format == kRecordH264) {
      m_ZelkFilters.SetMP4MultiplexerCallback(&CATVBaseGraph::MP4MuxCallback, this);
    } else {
      // A recording the timer cannot cut would outgrow what the file system takes.
      if (StartSplitTimer(RecordSplitSizeMB(split, ReadVolumeFileSystem(params.outputPath))) == 0) {
        // Without the timer nothing would cut this recording, so the finished graph is given up:
        // hr turns to E_FAIL and the block below closes it.
        LogMessage(0, "[ATV][RecordMode][ERROR]: record timer did not start, 0x%X", E_FAIL);
        hr = E_FAIL;
        m_nGraphMode = kAnalogModeNone;
      }
    }
  }
  // The one clean-up for all chains. They return at the first error and mostly leave their filters
  // in the graph, so a new early return in a chain needs no clean-up of its own as long as it
  // returns a failure code.
  if (FAILED(hr)) {
    CloseVideo();
  } else {
    // Missing the exception event is logged but does not stop the recording.
    if (FAILED(ConnectExceptionEvent())) LogMessage(0, "[ATV][RecordMode][ERROR] ConnectExceptionEvent Failure!");
    RebuildFilterNames("RecordMode", "ATV_Record.grf");
  }
  // The device's own mute would silence the recording: it moves into the graph.
  if (m_spDeviceCtrl) {
    LONG muted = 0;
    if (SUCCEEDED(m_spDeviceCtrl->GetMute(&muted)) && muted) {
      // The graph is muted before the device is unmuted, so there is no gap between the two calls
      // in which the sound would be heard.
      SetMute(1);
      m_spDeviceCtrl->SetMute(0);
    }
  }
  return hr;
}

// ---- MPEG (formats 0 to 4) ----

HRESULT CATVCtrl::RecordZelkMPEG(LONG audioDevice, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                                 MpegRecordParams params) {
  if (!fileName) return E_POINTER;
  const char* tag = "RecordZelkMPEG";
  // This chain has no FM flag, and the null leaves out the FM line.
  LogChainEntry(tag, nullptr, ntsc, directSound, audioDevice, splitSizeMB, {});
  static constexpr const char* kWords[19] = {
      "Video width", "Video height", "Video frame rate", "Video aspect", "Video format", "Video mpeg format",
      "Video bitrate", "Video seqheader", "Video GOP", "Video Sub GOP", "Audio layer", "Audio sample rate",
      "Audio bitrate", "Audio stereo mode", "Audio quality", "MUX pack size", "MUX format", "MUX pack options",
      "MUX streams"};
  // Labels and values are paired by index, so kWords must keep the order of params.values. A new
  // value needs its label at the same position and a new loop bound.
  for (int i = 0; i < 19; ++i) LogMessage(1, "[ATV][RecordZelkMPEG][ENTRY]: %s: %d", kWords[i], params.values[i]);
  const LONG* v = params.values;
  CaptureFront plan{tag, {v[kMpegWidth], v[kMpegHeight]}};
  plan.frameRate = MpegFrameRate(v[kMpegFrameRateCode]);
  ComPtr<IPin> video;
  HRESULT hr = BuildCaptureFront(plan, &video, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> audio, muxOut;
  // Only the sample rate comes from the parameters; the sound is always requested as 16-bit
  // stereo.
  hr = GetRecordAudioPin(audioDevice, directSound, v[kMpegSampleRate], kStereo16, &audio);
  if (FAILED(hr)) return hr;
  hr = ConnectMpegEncoderMux(video.Get(), audio.Get(), &muxOut, params);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][RecordZelkMPEG][ERROR]: Connect MPEG record fail, 0x%X", hr);
    return hr;
  }
  if (m_nCardModelId == 502) m_ZelkFilters.SetVideoEncoderOption(2);
  // MPEG-1 and VCD are cut by the record timer; the writer itself cuts the others.
  const LONG format = m_RecordParams.kind;
  // MPEG-1 and VCD pass 0 here whatever split size was asked for. RecordMode leaves the same two
  // formats out of the writer callback, and the two conditions must stay in step: otherwise a
  // recording would be cut twice or not at all.
  const ULONGLONG size = FileWriteSizeValue(format != kRecordMpeg1 && format != kRecordVcd ? splitSizeMB : 0);
  hr = ConnectMpegFileWriter(muxOut.Get(), fileName, 1, size);
  if (FAILED(hr)) LogMessage(0, "[ATV][RecordZelkMPEG][ERROR]: Connect Filter Writer fail, 0x%X", hr);
  return hr;
}

// ---- H.264 (format 9) ----

HRESULT CATVCtrl::RecordH264(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB,
                             RecordFormatParams params) {
  // Written before TransformH264Param, so that the encoder settings are worked out from the
  // changed block.
  if (fm) SetRecordBlockValue(params, 18, 1);
  H264RecordSettings settings{};
  HRESULT hr = TransformH264Param(params, splitSizeMB, ReadVolumeFileSystem(params.outputPath), &settings);
  if (FAILED(hr)) {
    LogMessage(1, "[ATV][RecordH264][ENTRY]: TransformH264Param Failure 0x%08X", hr);
    return hr;
  }
  // Two sizes are in play: the requested one is what the encoder should get, while the size below
  // is what the card is asked to capture. On the cards in fullSize a scaler stands between the
  // two.
  const LONG requestedWidth = H264HostValue(params, 0), requestedHeight = H264HostValue(params, 1);
  const SIZE size =
      RecordCaptureSize(CaptureChain::H264, m_nCardModelId, fm, ntsc, {requestedWidth, requestedHeight});
  const bool fullSize = IsCard(m_nCardModelId, {145, 148, 153, 159, 602, 164, 166});
  CaptureFront plan{"RecordH264", size};
  plan.frameRate = ntsc ? 29.97 : 25.0;
  plan.downScale = m_nCardModelId != 502;
  // The front then ends in a null renderer, so teeCapture stays null, and with it video.
  // ConnectH264EncoderMux is called with the sound pin and a null video pin.
  if (fm) plan.fm = CaptureFront::Fm::AfterConverter;
  ComPtr<IPin> teeCapture, capturePin;
  hr = BuildCaptureFront(plan, &teeCapture, &capturePin);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> video;
  if (!fm && teeCapture) {
    video = teeCapture;
    if (fullSize) {
      // The encoder takes the requested size from a second DownScale behind the tee.
      video.Reset();
      ComPtr<IBaseFilter> scaler;
      if (SUCCEEDED(CoCreateInstance(CLSID_CorvexaDownScale, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&scaler))) &&
          scaler) {
        m_pGraphBuilder->AddFilter(scaler.Get(), u"DownScale Filter");
        ComPtr<IDownScaleMode> mode;
        ComPtr<IDownScaleSize> scaled;
        if (SUCCEEDED(scaler->QueryInterface(IID_IDownScaleMode, reinterpret_cast<void**>(&mode))) && mode) {
          // The scaler is told the exact size only if it offers IDownScaleSize, and mode 5 goes
          // with that. A scaler without the interface gets mode 4 and no size.
          if (SUCCEEDED(scaler->QueryInterface(IID_IDownScaleSize, reinterpret_cast<void**>(&scaled))) && scaled) {
            mode->SetMode(5);
            scaled->SetSize(requestedWidth, requestedHeight);
          } else {
            mode->SetMode(4);
          }
        }
        ComPtr<IPin> input;
        GetPin(scaler.Get(), PINDIR_INPUT, 0, &input);
        // The comparison is with S_OK and not SUCCEEDED, so a partial success does not count as
        // connected. The scaler's output is picked up only after its input is connected.
        if (input && m_pGraphBuilder->ConnectDirect(teeCapture.Get(), input.Get(), nullptr) == S_OK) {
          hr = GetPin(scaler.Get(), PINDIR_OUTPUT, 0, &video);
          if (FAILED(hr)) return hr;
        }
      }
    }
  }
  ComPtr<IPin> audio;
  // The sound is requested at a fixed 48000 Hz in 16-bit stereo, whatever the parameter block
  // says.
  hr = GetRecordAudioPin(audioDevice, directSound, 48000, kStereo16, &audio);
  if (FAILED(hr)) return hr;
  hr = ConnectH264EncoderMux(video.Get(), audio.Get(), settings);
  if (FAILED(hr)) return hr;
  if (capturePin) {
    // The format is set again now that the chain stands: the subtype the card took, not YUY2
    // regardless (a card that only gives UYVY would refuse it and fail the recording).
    ComPtr<IPin> peer;
    // The peer is looked up while the pins are still connected, because a pin that has been
    // disconnected no longer names its partner.
    if (SUCCEEDED(capturePin->ConnectedTo(&peer)) && peer) {
      AM_MEDIA_TYPE connected{};
      // YUY2 is just the fallback for a connection whose media type cannot be read. The subtype is
      // copied out by value, so it outlives FreeMediaType.
      GUID subtype = MEDIASUBTYPE_YUY2;
      if (SUCCEEDED(capturePin->ConnectionMediaType(&connected))) {
        subtype = connected.subtype;
        FreeMediaType(connected);
      }
      // The graph's Disconnect breaks one side only, so both pins need the call. The format is set
      // between this and the new connection, and its result is what the method returns.
      m_pGraphBuilder->Disconnect(capturePin.Get());
      m_pGraphBuilder->Disconnect(peer.Get());
      hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, subtype, size.cx, size.cy);
      m_pGraphBuilder->ConnectDirect(capturePin.Get(), peer.Get(), nullptr);
    }
  }
  return hr;
}

// ---- AVI (format 5) ----

HRESULT CATVCtrl::RecordAVI(LONG audioDevice, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                            AviRecordParams params) {
  if (!fileName) return E_POINTER;
  LogChainEntry("RecordAVI", nullptr, ntsc, directSound, audioDevice, splitSizeMB,
                {{"Video Width", params.width},
                 {"Video Height", params.height},
                 {"Video FrameRate", params.frameRate},
                 {"Audio SampleRate", params.audioSampleRate},
                 {"Audio Bits", params.audioBits},
                 {"Audio Channel", params.audioChannels},
                 {"VideoEncoder Quality", params.videoQuality},
                 {"AudioEncoder SampleRate", params.encoderSampleRate},
                 {"AudioEncoder Bits", params.encoderBits},
                 {"AudioEncoder Channel", params.encoderChannels},
                 {"AudioEncoder BytesPerSec", params.encoderBytesPerSecond}});
  // Checked before the graph is touched, so an unsuitable codec is turned down without starting
  // the device.
  if (!IsYUY2VideoCodec(params.videoCodecName)) {
    LogMessage(1, "[ATV][RecordAVI][DEBUG]: Video codec not support or not YUY2 format");
    return E_FAIL;
  }
  LogMessage(1, "[ATV][RecordAVI][DEBUG]: Can use YUY2");
  double rate = 29.97;
  // The field has two meanings. From 0 to 4 it is a code, and the standard alone gives the rate.
  // Any other value is in thousandths of a frame per second: 25000 gives 25.0 and 29970 gives
  // 29.97. A negative value gives a negative rate, which BuildCaptureFront ignores, leaving the
  // pin's own rate.
  if (params.frameRate >= 0 && params.frameRate <= 4)
    rate = ntsc ? 29.97 : 25.0;
  else
    rate = params.frameRate / 1000.0;
  SIZE size{params.width, params.height};
  // These cards capture the full frame whatever size was requested: 720 by 480 for NTSC, otherwise
  // 720 by 576.
  if (IsCard(m_nCardModelId, {148, 153, 159, 602, 164, 166})) size = {720, ntsc ? 480 : 576};
  CaptureFront plan{"RecordAVI", size};
  plan.frameRate = rate;
  // AVI is the only chain that sets this flag and the snapshot mode.
  plan.deviceApiSwitch = true;
  plan.snapshotMode = true;
  ComPtr<IPin> video;
  HRESULT hr = BuildCaptureFront(plan, &video, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> audio;
  // The format for capturing the sound. The separate encoder values in params travel on to
  // ConnectAviEncode.
  hr = GetRecordAudioPin(audioDevice, directSound, params.audioSampleRate,
                         PackFormat(params.audioBits, params.audioChannels), &audio);
  if (FAILED(hr)) return hr;
  hr = ConnectAviEncode(video.Get(), audio.Get(), fileName, params);
  if (FAILED(hr)) LogMessage(0, "[ATV][RecordAVI][ERROR]: Connect Avi Encode fail, 0x%X", hr);
  // The multiplexer exists only once ConnectAviEncode has made it, so the interleaving is set
  // afterwards. A failure here is ignored and hr keeps the result of the encoder chain.
  if (ComPtr<IBaseFilter> mux = m_MSFilters.GetAVIMux()) {
    ComPtr<IConfigInterleaving> interleaving;
    if (SUCCEEDED(mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&interleaving))) &&
        interleaving)
      interleaving->put_Mode(INTERLEAVE_FULL);
  }
  return hr;
}

// ---- WAV (format 7) and MP3 (format 6) ----

HRESULT CATVCtrl::RecordWave(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB,
                             LPCWSTR fileName, WavRecordParams params) {
  if (!fileName) return E_POINTER;
  LogChainEntry("RecordWave", &fm, ntsc, directSound, audioDevice, splitSizeMB,
                {{"Audio SampleRate", params.audioSampleRate},
                 {"Audio Bits", params.audioBits},
                 {"Audio Channel", params.audioChannels},
                 {"AudioEncoder SampleRate", params.encoderSampleRate},
                 {"AudioEncoder Bits", params.encoderBits},
                 {"AudioEncoder Channel", params.encoderChannels},
                 {"AudioEncoder BytesPerSec", params.encoderBytesPerSecond}});
  // No size was requested, hence the empty braces: the card, the FM flag and the standard decide.
  // The picture still runs, but only for the preview.
  CaptureFront plan{"RecordWave", RecordCaptureSize(CaptureChain::Wave, m_nCardModelId, fm, ntsc, {})};
  plan.smartTee = false;
  plan.rendererFatal = false;
  if (fm) plan.fm = CaptureFront::Fm::BeforeConverter;
  HRESULT hr = BuildCaptureFront(plan, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> audio;
  hr = GetRecordAudioPin(audioDevice, directSound, params.audioSampleRate,
                         PackFormat(params.audioBits, params.audioChannels), &audio);
  if (FAILED(hr)) return hr;
  // The codec name decides here, not the record format: a WAV recording whose codec is one of the
  // MP3 encoders goes through the MP3 chain.
  if (IsMP3EncoderName(params.audioCodecName)) {
    hr = ConnectRawDataMp3Encode(audio.Get(), fileName, params, nullptr);
    // Any result other than S_OK is logged, yet RecordMode treats a success code such as S_FALSE
    // as a running recording.
    if (hr != S_OK) LogMessage(0, "[ATV][RecordWave][ERROR]: ConnectRawDataMp3Encode fail, 0x%X", hr);
  } else {
    hr = ConnectRawDataWaveEncode(audio.Get(), fileName, params, nullptr);
    if (hr != S_OK) LogMessage(0, "[ATV][RecordWave][ERROR]: ConnectRawDataWaveEncode fail, 0x%X", hr);
  }
  return hr;
}

HRESULT CATVCtrl::RecordMP3(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB,
                            LPCWSTR fileName, LONG sampleRate, LONG bits, LONG channels) {
  if (!fileName) return E_POINTER;
  LogChainEntry("RecordMP3", &fm, ntsc, directSound, audioDevice, splitSizeMB,
                {{"Audio SampleRate", sampleRate}, {"Audio Bits", bits}, {"Audio Channel", channels}});
  CaptureFront plan{"RecordMP3", RecordCaptureSize(CaptureChain::Mp3, m_nCardModelId, fm, ntsc, {})};
  plan.smartTee = false;
  plan.rendererFatal = false;
  if (fm) plan.fm = CaptureFront::Fm::BeforeConverter;
  HRESULT hr = BuildCaptureFront(plan, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> audio;
  // Capture is fixed at 16-bit stereo. The bits and channels the caller asked for go to the
  // encoder settings further down.
  hr = GetRecordAudioPin(audioDevice, directSound, sampleRate, kStereo16, &audio);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_ZelkFilters.CreateAudioEncoder())) return hr;
  ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetAudioEncoder();
  m_pGraphBuilder->AddFilter(encoder.Get(), CCorvexaFilters::GetAudioEncoderName());
  ComPtr<IPin> input, encoded;
  hr = GetPin(encoder.Get(), PINDIR_INPUT, 0, &input);
  // Without an input pin the encoder is useless, so it is taken out of the graph and released on
  // the spot. The later errors just return and leave this to CloseVideo in RecordMode.
  if (FAILED(hr) || !input) {
    m_pGraphBuilder->RemoveFilter(encoder.Get());
    m_ZelkFilters.ReleaseAudioEncoder();
    return FAILED(hr) ? hr : E_FAIL;
  }
  if (FAILED(hr = m_pGraphBuilder->ConnectDirect(audio.Get(), input.Get(), nullptr))) return hr;
  if (FAILED(hr = GetPin(encoder.Get(), PINDIR_OUTPUT, 0, &encoded))) return hr;
  // The braces zero the whole block, so index 2, which is not set below, stays 0. The caller's
  // values go to indexes 0, 1 and 8; the others are fixed.
  Mp3EncoderSettings mp3{};
  mp3.values[0] = sampleRate;
  mp3.values[1] = bits;
  mp3.values[3] = 80;
  mp3.values[4] = 160;
  mp3.values[5] = 5;
  mp3.values[6] = 4;
  mp3.values[7] = 3;
  mp3.values[8] = channels;
  if (FAILED(hr = m_ZelkFilters.SetMp3EncoderParams(mp3))) return hr;
  // The writer gets the largest 32-bit size instead of the split size, which this method only
  // logs. The cutting is left to RecordMode's timer.
  return ConnectMpegFileWriter(encoded.Get(), fileName, 1, 0xFFFFFFFFull);
}

// ---- Windows Media (formats 8 and 10) ----

HRESULT CATVCtrl::RecordWMF(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB,
                            LPCWSTR fileName, RecordFormatParams params) {
  if (!fileName) return E_POINTER;
  LogChainEntry("RecordWMF", &fm, ntsc, directSound, audioDevice, splitSizeMB, {});
  WMProfileInfo profile{};
  GUID profileId{};
  IWMProfile* custom = nullptr;
  HRESULT hr;
  // The same bytes of the block hold either a GUID or a pointer value, depending on kind. memcpy
  // reads them without relying on their alignment.
  if (params.kind == kRecordWmGuid) {
    std::memcpy(&profileId, params.part.bytes, sizeof profileId);
    hr = CMSFilters::GetWMProfileInfoByID(profileId, &profile);
  } else {
    // The host's profile object, valid for the call (a native pointer here).
    std::memcpy(&custom, params.part.bytes, sizeof custom);
    // The pointer is borrowed: it is not released here, and a null one ends the call with
    // E_POINTER.
    hr = custom ? CMSFilters::GetWMProfileInfo(custom, &profile) : E_POINTER;
  }
  if (hr != S_OK) {
    LogMessage(0, "[ATV][RecordWMF][ERROR]: Current Profile not support");
    return hr;
  }
  // In FM mode the front gives no video pin, so a profile with a video stream could not be fed. It
  // is turned down before the graph is built.
  if (fm && profile.hasVideo) {
    LogMessage(0, "[ATV][RecordWMF][ERROR]: Current Profile not support");
    return E_FAIL;
  }
  const SIZE size = WmCaptureSize(m_nCardModelId, fm, ntsc, profile.hasVideo != 0, profile.hasAudio != 0,
                                  static_cast<LONG>(profile.videoWidth));
  const bool audioOnly = profile.hasAudio && !profile.hasVideo;
  CaptureFront plan{"RecordWMF", size};
  // FM ends the picture in a null renderer. A profile with sound only works like the WAV chain: no
  // tee, and the preview may fail. With video the tee stays, and just the noise reduction is
  // dropped.
  if (fm) {
    plan.fm = CaptureFront::Fm::AfterConverter;
  } else if (audioOnly) {
    plan.smartTee = false;
    plan.rendererFatal = false;
  } else {
    plan.noiseReduction = false;
  }
  ComPtr<IPin> video;
  hr = BuildCaptureFront(plan, &video, nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> audio;
  // The sound is requested in the profile's own rate, bits and channels, not in values from the
  // parameter block.
  hr = GetRecordAudioPin(audioDevice, directSound, static_cast<LONG>(profile.audioSamplesPerSec),
                         PackFormat(profile.audioBitsPerSample, profile.audioChannels), &audio);
  if (FAILED(hr)) return hr;
  hr = params.kind == kRecordWmGuid ? ConnectASFWriterByGuid(video.Get(), audio.Get(), fileName, profileId)
                                          : ConnectASFWriterByProfile(video.Get(), audio.Get(), fileName, custom);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][RecordWMF][ERROR]: Connect ASF Writer fail, 0x%X", hr);
    return hr;
  }
  // Without a video stream there is nothing to deinterlace. FM recordings with a sound profile
  // leave here too.
  if (audioOnly) return hr;
  // The mode follows from the captured height against the profile's height; 0 means the writer's
  // setting is left alone.
  if (const DWORD mode = WmDeinterlaceMode(size.cy, static_cast<LONG>(profile.videoHeight)))
    m_MSFilters.SetASFWriterDeinterlaceMode(mode);
  return hr;
}
