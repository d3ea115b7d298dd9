// The analog time-shift mode: capture → maker MPEG-2 encoder → either the maker TimeShift filter
// and a playback branch in the same graph (engine 1), or the stream-buffer sink with the playback
// object (engine 2, catvctrl_sbe.cpp).
#include <atomic>
#include <filesystem>

#include "graph/analog/atv_timeshift.h"
#include "graph/analog/catvctrl.h"
#include "graph/analog/record_formats.h"
#include "graph/core/graph_log.h"
#include "graph/core/video_device.h"
#include "interfaces/time_shift_room.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

DEFINE_GUID(IID_IVideoEncoderApi, 0x02997C3B, 0x8E1B, 0x460E, 0x92, 0x70, 0x54, 0x5E, 0x0D, 0xE9, 0x56, 0x3E);
DEFINE_GUID(ENCAPIPARAM_BITRATE_ATV, 0x49CC4C43, 0xCA83, 0x4AD4, 0xA9, 0xAF, 0xF3, 0x69, 0x6A, 0xF6, 0x66, 0xDF);
DEFINE_GUID(ENCAPIPARAM_BITRATE_MODE_ATV, 0xEE5FB25C, 0xC713, 0x40D1, 0x9D, 0x58, 0xC0, 0xD7, 0x24, 0x1E, 0x25, 0x0F);
DEFINE_GUID(MEDIATYPE_DTVCCData_ATV, 0x9E6EFC4E, 0x1B41, 0x4B14, 0xAD, 0x84, 0x43, 0xF6, 0xF6, 0xFC, 0xFB, 0x4B);

// The encoder's VT value interface (ICodecAPI's setter at its place).
struct IVideoEncoderApi : IUnknown {
  // The order of these methods is the interface's binary layout. TimeshiftMode calls SetValue
  // alone, but the six before it must stay, since they put SetValue in its seventh place after the
  // IUnknown methods.
  virtual HRESULT IsSupported(const GUID* api) = 0;
  virtual HRESULT IsModifiable(const GUID* api) = 0;
  virtual HRESULT GetParameterRange(const GUID* api, VARIANT* min, VARIANT* max, VARIANT* step) = 0;
  virtual HRESULT GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) = 0;
  virtual HRESULT GetDefaultValue(const GUID* api, VARIANT* value) = 0;
  virtual HRESULT GetValue(const GUID* api, VARIANT* value) = 0;
  virtual HRESULT SetValue(const GUID* api, VARIANT* value) = 0;

 protected:
  // The protected destructor stops code from deleting the object through this interface; its life
  // is governed by Release.
  ~IVideoEncoderApi() = default;
};
COM_INTERFACE(IVideoEncoderApi, IID_IVideoEncoderApi);

namespace {

bool FileSystemFreeSpace(const std::u16string& folder, ULONGLONG* freeBytes) {
  // The first output of GetDiskFreeSpaceExW is what the calling user may still use, which can be
  // less than the disk's free space when quotas apply. On failure freeBytes is left untouched.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
  *freeBytes = available.QuadPart;
  return true;
}

// Null stands for the built-in probe. The pointer is atomic, so it can be exchanged on one thread
// while another is building a graph.
std::atomic<TimeshiftFreeSpaceProbe> g_freeSpace{nullptr};

bool IsCard(LONG id, std::initializer_list<LONG> ids) {
  for (LONG one : ids)
    if (one == id) return true;
  return false;
}

const char* YesNo(LONG value) { return value ? "Yes" : "No"; }

}  // namespace

// Passing null brings back the file-system probe, as GetTimeshiftFreeSpaceProbe replaces null with
// it.
void SetTimeshiftFreeSpaceProbe(TimeshiftFreeSpaceProbe probe) { g_freeSpace = probe; }

TimeshiftFreeSpaceProbe GetTimeshiftFreeSpaceProbe() {
  // Loaded once into a local, so the pointer tested is also the one returned even if another
  // thread changes the probe in between.
  TimeshiftFreeSpaceProbe probe = g_freeSpace.load();
  return probe ? probe : &FileSystemFreeSpace;
}

// Chooses the buffer size in MB. A requested size other than 0 is used as given, but when the free
// space is known it must still pass the room check; with no request the size follows from the free
// space. On failure bufferMB is not written.
HRESULT TimeshiftBufferMB(bool freeSpaceRead, ULONGLONG freeBytes, LONG requestedMB, ULONGLONG* bufferMB) {
  ULONGLONG kib = 0;
  if (freeSpaceRead) {
    const ULONGLONG freeKiB = freeBytes / 1024;
    // From 0x3F8000 KiB (4,064 MB) free upwards the automatic size stays fixed: 0x3ACFFF KiB
    // divided by 1024 gives 3,763 MB. Below that it is the free space less the reserve; the values
    // are unsigned, so the subtraction depends on the room check before it.
    if (freeKiB >= 0x3F8000)
      kib = 0x3ACFFF;
    else if (HasTimeShiftRoom(freeBytes))
      kib = freeKiB - kTimeShiftReserveKB;
    else
      return E_FAIL;
  } else if (requestedMB == 0) {
    return E_FAIL;  // nothing asked and nothing known: a buffer of 0 MB
  }
  *bufferMB = requestedMB != 0 ? static_cast<ULONG>(requestedMB) : kib / 1024;
  return S_OK;
}

// A kilobit here is 1,024 bits, so kbps times 128 gives bytes. 0xC000 is 49,152, the same as 384
// kbps, and is the whole rate for radio. For 8,000 kbps the sum is 1,024,000 + 49,152 = 1,073,152
// bytes per second.
LONG TimeshiftBytesPerSecond(bool fmRadio, LONG videoKbps) { return fmRadio ? 0xC000 : videoKbps * 128 + 0xC000; }

bool StreamBufferFolder(const WCHAR* fileName, std::u16string* folder) {
  std::u16string name = fileName ? fileName : u"";
  // The folder keeps its closing slash: "D:/buf/show.mpg" gives "D:/buf/". A null name is treated
  // as an empty one, and without a forward slash the function returns false and leaves folder
  // alone.
  const size_t slash = name.find_last_of(u'/');
  if (slash == std::u16string::npos) return false;
  *folder = name.substr(0, slash + 1);
  return true;
}

double FramesPerSecondOfCode(LONG code) {
  switch (code) {
    case 0: return 23.97;
    case 1: return 24.0;
    case 2: return 25.0;
    case 4: return 30.0;
    // Code 3 and codes outside the list both end up at 29.97.
    default: return 29.97;
  }
}

// Converts the recording parameters and then forces the picture size that some sources and cards
// need. The work is done on a local copy, so out stays unchanged when the conversion fails.
HRESULT TimeshiftMpegParams(const RecordFormatParams& params, BOOL ntsc, LONG source, LONG cardModel,
                            MpegRecordParams* out) {
  if (!out) return E_POINTER;
  MpegRecordParams mpeg{};
  const HRESULT hr = ConvertMpegRecordParams(params, ntsc, &mpeg);
  if (FAILED(hr)) return hr;
  LONG* v = mpeg.values;
  const LONG full = ntsc ? 480 : 576;
  // Radio starts from a small picture, which the listed cards raise to full size. Cards 110 and
  // 145 are raised for radio alone: radio on card 110 with NTSC gives 720 x 480, while its tuner
  // keeps the converted size. The check below raises its cards for other sources too.
  if (source == kInputSourceFmRadio) {
    v[kMpegWidth] = 352, v[kMpegHeight] = ntsc ? 240 : 288;
    if (IsCard(cardModel, {110, 145, 148, 153, 159, 164, 166, 602})) v[kMpegWidth] = 720, v[kMpegHeight] = full;
  }
  if (IsCard(cardModel, {148, 153, 159, 164, 166, 602})) v[kMpegWidth] = 720, v[kMpegHeight] = full;
  *out = mpeg;
  return S_OK;
}

// ---- the mode ----

HRESULT CATVCtrl::TimeshiftMode(LONG audioCapture, LONG source, LONG ntsc, LONG directSound, RecordFormatParams params,
                                LONG saveToDisk, LONG linearBuffer, LONG bufferTime, LONG bufferSizeMB) {
  // These members and the record state are set before the first check, so they describe the latest
  // request even if it is then refused.
  m_nInputSource = source;
  m_bNTSC = ntsc;
  m_bDirectSound = directSound;
  {
    // The record's lock is held for Begin alone and released before the long work of building the
    // graph.
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    m_record.Begin(params.outputPath, 0);
  }
  if (params.kind != 1 && params.kind != 3 && params.kind != 4) {
    LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Timeshift style not support!");
    return E_NOTIMPL;
  }
  const bool fm = source == kInputSourceFmRadio;
  // Radio and source 10 go through the encoder and multiplexer pair, the other sources through the
  // maker MPEG-2 encoder. Both routes end in one multiplexed pin, stream, which the two engines
  // further down start from.
  const bool makerChain = fm || source == 10;
  const LONG engine = m_FilterSettings.m_nTimeshiftEngine;
  MpegRecordParams mpeg{};
  TimeshiftMpegParams(params, ntsc, source, m_nCardModelId, &mpeg);  // the kinds above all convert
  // v points into mpeg, so a value changed through it, such as the stream count for radio, is also
  // what ConnectMpegEncoderMux receives.
  LONG* v = mpeg.values;

  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: Source FM: %s", YesNo(fm));
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: NTSC: %s", YesNo(ntsc));
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: DirectSound: %s", YesNo(directSound));
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: Audio capture: %d", audioCapture);
  // The labels have to stay in the order of mpeg.values, because the loop pairs them by index.
  static constexpr const char* kWords[19] = {
      "Video width", "Video height", "Video frame rate", "Video aspect", "Video format", "Video mpeg format",
      "Video bitrate", "Video seqheader", "Video GOP", "Video Sub GOP", "Audio layer", "Audio sample rate",
      "Audio bitrate", "Audio stereo mode", "Audio quality", "MUX pack size", "MUX format", "MUX pack options",
      "MUX streams"};
  for (int i = 0; i < 19; ++i) LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: %s: %d", kWords[i], v[i]);
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: Save To Disk: %s", YesNo(saveToDisk));
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: Linear Buffer: %s", YesNo(linearBuffer));
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: Buffer Time: %u", static_cast<unsigned>(bufferTime));
  LogMessage(1, "[ATV][TimeshiftMode][ENTRY]: Buffer Size: %u MByte", static_cast<unsigned>(bufferSizeMB));

  InitialDeviceBaseGraph();
  if (!m_spCaptureFilter || !m_spCaptureBuilder) return E_POINTER;
  const double fps = FramesPerSecondOfCode(v[kMpegFrameRateCode]);
  bool uyvy = false;
  HRESULT hr = SetCaptureFormat({v[kMpegWidth], v[kMpegHeight]}, &uyvy, "TimeshiftMode");
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][TimeshiftMode][ERROR]: SetVideoBuffer fail, 0x%X", hr);
    return hr;
  }
  m_bUYVYCapture = uyvy;
  SetPinFrameRateByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, fps);
  ComPtr<IPin> video;
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &video);
  if (FAILED(hr) || !video) {
    // A search that succeeds without giving a pin must not be returned as success, so it is turned
    // into E_FAIL.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Find video capture capture pin fail, 0x%X", hr);
    return hr;
  }
  if (uyvy && !fm) {
    hr = InsertUYVYConverter(video, "TimeshiftMode");
    if (FAILED(hr)) return hr;
  }
  if (fm) {
    if (engine == 2) {
      v[kMpegMuxStreams] = 3;  // the stream-buffer sink takes the picture too
    } else {
      // With engine 1 radio has no use for the picture. The capture pin is ended in a null
      // renderer, and video becomes null, which tells the encoder step below to work with sound
      // alone.
      ConnectNULLRender(video.Get());
      video.Reset();
    }
  }

  ComPtr<IPin> audio;
  if (directSound) {
    // The third argument packs 16 into the low word and 2 into the high word, 0x20010; both audio
    // routes are given the same value, so the encoder gets the same format from either.
    hr = GetVideoCaptureAudioPin(v[kMpegSampleRate], 16 | (2 << 16), &audio, nullptr, TRUE);
  } else {
    hr = GetSoundCardAudioPin(audioCapture, v[kMpegSampleRate], 16 | (2 << 16), &audio, 0);
  }
  if (FAILED(hr) || !audio) return FAILED(hr) ? hr : E_FAIL;

  // The pause and snapshot filters go in for pictures taller than 288 lines: 480 and 576 get them,
  // 240 and 288 do not. Without the pause filter the mode fails, whereas a missing snapshot filter
  // is logged and the chain goes on from the pause filter's output.
  if (!makerChain && v[kMpegHeight] > 288 && video) {
    ComPtr<IPin> next;
    hr = ConnectPauseVideo(video.Get(), &next);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect pause video filter fail, 0x%X", hr);
      return hr;
    }
    video = next;
    next.Reset();
    hr = ConnectSnapshot(video.Get(), &next);
    if (FAILED(hr))
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect Snapshot filter fail, 0x%X", hr);
    else
      video = next;
  }

  ComPtr<IPin> stream;
  if (makerChain) {
    hr = ConnectMpegEncoderMux(video.Get(), audio.Get(), &stream, mpeg);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][Timeshift][ERROR]: Connect MPEG record fail, 0x%X", hr);
      return hr;
    }
  } else {
    // Every Windows profile has HKCU\SOFTWARE; a fresh store here has not, and opening it alone
    // would leave the flag unwritten on a new machine.
    HKEY software = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software, nullptr) ==
        ERROR_SUCCESS) {
      HKEY maker = nullptr;
      if (RegOpenKeyExW(software, u"Corvexa", 0, KEY_ALL_ACCESS, &maker) != ERROR_SUCCESS) {
        maker = nullptr;
        if (RegCreateKeyW(software, u"Corvexa", &maker) != ERROR_SUCCESS) maker = nullptr;
      }
      HKEY ve = nullptr;
      if (maker && RegCreateKeyW(maker, u"VE", &ve) == ERROR_SUCCESS) {
        // The value is 1 for the tuner and 0 for other sources, and it is written before
        // ConnectMpeg2Encoder creates the encoder. A key that cannot be opened or made skips the
        // write without stopping the mode.
        const char16_t* flag = source == kInputSourceTuner ? u"1" : u"0";
        RegSetValueExW(ve, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(flag), 2);
        RegCloseKey(ve);
      }
      if (maker) RegCloseKey(maker);
      RegCloseKey(software);
    }
    hr = ConnectMpeg2Encoder(video.Get(), audio.Get(), &stream);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][Timeshift][ERROR]: Connect MPEG2 Enc fail, 0x%X", hr);
      return hr;
    }
    ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetMpeg2Encoder();
    ComPtr<IMakerProperties> properties;
    hr = encoder ? encoder->QueryInterface(IID_IDTVCCDecoder, reinterpret_cast<void**>(&properties)) : E_POINTER;
    if (FAILED(hr)) return hr;
    LONG standard = ntsc ? 4 : 3;
    properties->SetProperty(0x40000000, &standard);
    // Captions are an extra for NTSC: if the VBI pin, the codec or the connection is missing, the
    // recording is built without them.
    if (ntsc) {
      ComPtr<IPin> vbi;
      m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, TRUE, 0, &vbi);
      if (!vbi)
        m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, &vbi);
      if (!vbi) {
        LogMessage(0, "[ATV][Timeshift][ERROR]: No VBI pin");
      } else {
        // The caption output goes to the encoder's third input, index 2; ConnectMpeg2Encoder has
        // already used 0 for the picture and 1 for the sound.
        ComPtr<IPin> caption, encoderCaptions;
        if (SUCCEEDED(ConnectVBICodec(vbi.Get(), nullptr, &caption, nullptr)) && caption &&
            SUCCEEDED(GetPin(encoder.Get(), PINDIR_INPUT, 2, &encoderCaptions)) && encoderCaptions)
          m_pGraphBuilder->ConnectDirect(caption.Get(), encoderCaptions.Get(), nullptr);
      }
    }
    ComPtr<IVideoEncoderApi> api;
    if (SUCCEEDED(encoder->QueryInterface(IID_IVideoEncoderApi, reinterpret_cast<void**>(&api))) && api) {
      VARIANT rate{};
      rate.vt = VT_UI4;
      // The same total that TimeshiftBytesPerSecond uses, but in bits: for 8,000 kbps it is 8,384
      // x 1,024 = 8,585,216, and an eighth of that is 1,073,152 bytes. If one formula changes, the
      // other must follow, or the positions shown in seconds drift.
      rate.ulVal = static_cast<ULONG>((v[kMpegVideoBitRate] + 384) * 1024);
      if (FAILED(api->SetValue(&ENCAPIPARAM_BITRATE_ATV, &rate)))
        LogMessage(1, "[ATV][Timeshift][DEBUG]: Set BitRate failed");
      VARIANT mode{};
      mode.vt = VT_I4;
      mode.lVal = 0;
      if (FAILED(api->SetValue(&ENCAPIPARAM_BITRATE_MODE_ATV, &mode)))
        LogMessage(1, "[ATV][Timeshift][DEBUG]: Set BitRateMode failed");
    }
  }

  // Takes the result of the sound renderer with engine 1 and stays S_OK with engine 2, whose
  // rendering is done by the playback object.
  HRESULT carried = S_OK;
  if (engine == 2) {
    LogMessage(0, "Before connect demux");
    ComPtr<IPin> demuxVideo, demuxAudio;
    // With engine 2 the demultiplexer sits right behind the encoder, and its separate streams feed
    // the sink. With engine 1 the time-shift filter comes first and the demultiplexer reads what
    // that filter plays back.
    hr = ConnectDemux(stream.Get(), &demuxVideo, &demuxAudio);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect Demux fail, 0x%X", hr);
      return hr;
    }
    LogMessage(0, "Before connect Stream buffer sink");
    hr = TimeShift(demuxVideo.Get(), demuxAudio.Get(), nullptr, nullptr, saveToDisk, linearBuffer, bufferTime,
                   bufferSizeMB, params);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect Stream buffer sink fail, 0x%X", hr);
      return hr;
    }
  } else {
    if (m_nCardModelId == 502) m_ZelkFilters.SetVideoEncoderOption(2);
    ComPtr<IPin> shifted;
    hr = ConnectTimeShiftFilter(stream.Get(), &shifted, fm, saveToDisk, linearBuffer, bufferTime, bufferSizeMB,
                                params.outputPath);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect Timeshift fail, 0x%X", hr);
      return hr;
    }
    ComPtr<IPin> demuxVideo, demuxAudio;
    // For radio no video pin is requested, so demuxVideo stays null and the whole picture branch
    // below is skipped.
    hr = ConnectDemux(shifted.Get(), fm ? nullptr : &demuxVideo, &demuxAudio);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect demux fail, 0x%X", hr);
      return hr;
    }
    if (!fm && demuxVideo) {
      ComPtr<IPin> decoded, caption;
      hr = ConnectVideoDecoder(demuxVideo.Get(), &decoded, &caption);
      if (FAILED(hr)) {
        LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect video decoder fail, 0x%X", hr);
        return hr;
      }
      // Up-scaling, 3D and zoom, each when its switch is on, right before the renderer.
      ComPtr<IPin> picture = decoded;
      ConnectPictureInserts(picture);
      hr = ConnectVideoRenderBySetting(picture.Get());
      if (FAILED(hr)) return hr;
      if (caption) ConnectLine21Decoder(caption.Get(), nullptr);
    }
    if (m_nCardModelId == 164) {
      ComPtr<IPin> cc;
      m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, &cc);
      if (cc) ConnectVChipDecoder(cc.Get());
    }
    ComPtr<IPin> sound;
    hr = ConnectAudioDecoder(demuxAudio.Get(), &sound);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][TimeshiftMode][ERROR]: Connect audio decoder fail, 0x%X", hr);
      return hr;
    }
    carried = RenderDSoundAudioRender(sound.Get(), 1);
    // Set for engine 1, whose ITimeshiftControl methods convert between bytes and seconds with it;
    // with engine 2 those calls go to the playback object instead.
    m_nTSBytesPerSecond = TimeshiftBytesPerSecond(fm, v[kMpegVideoBitRate]);
  }

  // If the sound cannot be rendered the graph is closed, and the graph mode below is not set to
  // time-shift.
  if (FAILED(carried)) {
    CloseVideo();
    return carried;
  }
  m_nGraphMode = kAnalogModeTimeshift;
  if (m_spDeviceAPI) {
    ComPtr<IDeviceCI> mode;
    if (SUCCEEDED(m_spDeviceAPI->QueryInterface(IID_IDeviceCI, reinterpret_cast<void**>(&mode))) && mode)
      mode->SetGraphMode(fm ? 6 : 3);
  }
  // A missing event connection is logged and does not fail the mode, since the graph is complete
  // by now.
  if (FAILED(ConnectExceptionEvent())) LogMessage(0, "[ATV][TimeshiftMode][ERROR] ConnectExceptionEvent Failure!");
  RebuildFilterNames("TimeshiftMode", "ATV_Timeshift.grf");
  return carried;
}

// ---- building blocks ----

HRESULT CATVCtrl::ConnectTimeShiftFilter(IPin* stream, IPin** out, BOOL fm, LONG saveToDisk, LONG linearBuffer,
                                         LONG, LONG bufferSizeMB, LPCWSTR path) {
  if (!stream || !out || !path) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_ZelkFilters.CreateTimeShift())) return E_FAIL;
  ComPtr<IBaseFilter> filter = m_ZelkFilters.GetTimeShift();
  m_pGraphBuilder->AddFilter(filter.Get(), CCorvexaFilters::GetTimeShiftName());
  ComPtr<IPin> input;
  if (FAILED(GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(stream, input.Get(), nullptr))) {
    // Undone completely on failure, so IsTimeShiftNull reports no filter and the ITimeshiftControl
    // methods answer E_FAIL instead of working on an unconnected one.
    m_pGraphBuilder->RemoveFilter(filter.Get());
    m_ZelkFilters.ReleaseTimeShift();
    return E_FAIL;
  }
  // The buffer's file system: the folder of the buffer file (the current folder for a bare name).
  std::u16string folder;
  if (!StreamBufferFolder(path, &folder)) folder = u".";
  ULONGLONG freeBytes = 0;
  // The probe's failure is not an error yet: TimeshiftBufferMB still accepts a size the caller
  // asked for, and fails only if that is 0 as well.
  const bool read = GetTimeshiftFreeSpaceProbe()(folder, &freeBytes);
  ULONGLONG sizeMB = 0;
  if (FAILED(TimeshiftBufferMB(read, freeBytes, bufferSizeMB, &sizeMB))) return E_FAIL;  // stays connected
  // Saving is bit value 1 and the linear buffer bit value 4, so both together give 5.
  const LONG flags = (saveToDisk ? 1 : 0) | (linearBuffer ? 4 : 0);
  // A folder named earlier may be gone: made again. A buffer file that still cannot be made (a
  // folder that cannot be written) is no time-shift: the filter would pass the picture through
  // and keep nothing.
  std::error_code ignored;
  // The error code is ignored because an existing folder is fine and a real problem shows up in
  // the next call, whose result is checked.
  std::filesystem::create_directories(std::filesystem::path(Utf16ToUtf8(folder)), ignored);
  const HRESULT made = m_ZelkFilters.SetTimeShiftFile(path, 0, static_cast<LONG>(sizeMB & 0xFFFFFFFF),
                                                      static_cast<LONG>(sizeMB >> 32), flags, 0);
  if (FAILED(made)) {
    LogMessage(0, "[ATV][ConnectTimeShiftFilter][ERROR]: the buffer file cannot be made, 0x%X", made);
    return made;
  }
  m_ZelkFilters.SetTimeShiftBufferUnit(fm ? 0xC000 : 0x20000);
  m_ZelkFilters.SetTimeShiftPacketCount(fm ? 2048 : 0x4000);
  GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
  return S_OK;
}

HRESULT CATVCtrl::ConnectMpeg2Encoder(IPin* video, IPin* audio, IPin** stream) {
  if (!video || !audio || !stream) return E_POINTER;
  // Compared with S_OK, so a success code of another kind also ends the step here.
  if (!m_pGraphBuilder || m_ZelkFilters.CreateMpeg2Encoder() != S_OK) return E_FAIL;
  ComPtr<IBaseFilter> encoder = m_ZelkFilters.GetMpeg2Encoder();
  if (m_pGraphBuilder->AddFilter(encoder.Get(), CCorvexaFilters::GetMpeg2EncoderName()) != S_OK) return E_FAIL;
  ComPtr<IPin> videoIn, audioIn;
  GetPin(encoder.Get(), PINDIR_INPUT, 0, &videoIn);
  GetPin(encoder.Get(), PINDIR_INPUT, 1, &audioIn);
  // Input 0 takes the picture and input 1 the sound, and both are required. The sound is not tried
  // once the picture has been refused.
  const bool joined = videoIn && audioIn && m_pGraphBuilder->ConnectDirect(video, videoIn.Get(), nullptr) == S_OK &&
                      m_pGraphBuilder->ConnectDirect(audio, audioIn.Get(), nullptr) == S_OK;
  if (!joined) return E_FAIL;  // the encoder stays in the graph and the holder
  return GetPin(encoder.Get(), PINDIR_OUTPUT, 0, stream);
}

HRESULT CATVCtrl::ConnectDemux(IPin* stream, IPin** video, IPin** audio) {
  if (!stream) return E_POINTER;
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateDemux())) return E_FAIL;
  ComPtr<IBaseFilter> demux = m_MSFilters.GetDemux();
  m_pGraphBuilder->AddFilter(demux.Get(), m_MSFilters.GetDemuxName());
  ComPtr<IPin> input;
  if (FAILED(GetPin(demux.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(stream, input.Get(), nullptr))) {
    // The demultiplexer is taken out of both the graph and the holder, so ReBuildSbeGraphSrc
    // cannot pick up one that was not connected.
    m_pGraphBuilder->RemoveFilter(demux.Get());
    m_MSFilters.ReleaseDemux();
    return E_FAIL;
  }
  // The video pin's type says 720 x 480 whatever the source's size; the decoder reads the stream's.
  if (video) m_MSFilters.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG2_VIDEO, u"Video", video, 720, 480);
  // An MPEG-2 demultiplexer has no outputs until they are created, so a pin exists here for each
  // pointer the caller supplied; null means the stream is not wanted. S_OK speaks for the input
  // connection, and callers find out about an output from the pin itself.
  if (audio) m_MSFilters.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG1Payload, u"Audio", audio, 0, 0);
  return S_OK;
}

HRESULT CATVCtrl::ConnectVideoDecoder(IPin* pin, IPin** decoded, IPin** caption) {
  if (!pin || !decoded) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  ComPtr<IBaseFilter> decoder;
  // The maker decoder is kept in the holder, while a decoder found by its registered name is held
  // by the graph once the local reference is gone. That is why the clean-up below releases the
  // holder for the maker decoder alone.
  if (m_bUseMakerVideoDecoder) {
    if (FAILED(m_ZelkFilters.CreateVideoDecoder())) return E_FAIL;
    decoder = m_ZelkFilters.GetVideoDecoder();
    m_pGraphBuilder->AddFilter(decoder.Get(), CCorvexaFilters::GetVideoDecoderName());
  } else {
    if (FAILED(CreateRegisteredFilterByName(m_wszVideoDecoderName, &decoder)) || !decoder) return E_FAIL;
    m_pGraphBuilder->AddFilter(decoder.Get(), m_wszVideoDecoderName);
  }
  ComPtr<IPin> input;
  if (FAILED(GetPin(decoder.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr))) {
    m_pGraphBuilder->RemoveFilter(decoder.Get());
    if (m_bUseMakerVideoDecoder) m_ZelkFilters.ReleaseVideoDecoder();
    return E_FAIL;
  }
  // Set after the input is joined and before the caller connects the output, so the mode is in
  // place when decoder and renderer agree on a format.
  if (m_bUseMakerVideoDecoder) m_ZelkFilters.SetDecoderDXVAMode(m_bDXVA ? 1 : 0);
  GetPin(decoder.Get(), PINDIR_OUTPUT, 0, decoded);
  if (caption) {
    if (m_bUseMakerVideoDecoder)
      GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, &MEDIATYPE_DTVCCData_ATV, nullptr, TRUE, caption);
    if (!*caption) GetPinByMediaType(decoder.Get(), PINDIR_OUTPUT, &MEDIATYPE_AUXLine21Data, nullptr, TRUE, caption);
  }
  return S_OK;
}

HRESULT CATVCtrl::ConnectAudioDecoder(IPin* pin, IPin** decoded) {
  if (!pin || !decoded) return E_POINTER;
  if (!m_pGraphBuilder) return E_FAIL;
  ComPtr<IBaseFilter> decoder;
  // The same split as in ConnectVideoDecoder: the maker decoder lives in the holder, a registered
  // one in the graph, and the failure path releases accordingly.
  if (m_bUseMakerAudioDecoder) {
    if (FAILED(m_ZelkFilters.CreateAudioDecoder())) return E_FAIL;
    decoder = m_ZelkFilters.GetAudioDecoder();
    m_pGraphBuilder->AddFilter(decoder.Get(), CCorvexaFilters::GetAudioDecoderName());
  } else {
    if (FAILED(CreateRegisteredFilterByName(m_wszAudioDecoderName, &decoder)) || !decoder) return E_FAIL;
    m_pGraphBuilder->AddFilter(decoder.Get(), m_wszAudioDecoderName);
  }
  ComPtr<IPin> input;
  if (FAILED(GetPin(decoder.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      FAILED(m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr))) {
    m_pGraphBuilder->RemoveFilter(decoder.Get());
    if (m_bUseMakerAudioDecoder) m_ZelkFilters.ReleaseAudioDecoder();
    return E_FAIL;
  }
  HRESULT hr = GetPin(decoder.Get(), PINDIR_OUTPUT, 0, decoded);
  // For the maker decoder a missing output pin is reported. For a registered one the result is
  // S_OK once its input is joined, so decoded itself tells whether a pin was found.
  return m_bUseMakerAudioDecoder ? hr : S_OK;
}
