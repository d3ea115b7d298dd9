// CMSFilters: demultiplexer output pins, the writers' set-up, audio formats on a pin and the
// Windows Media profile summary.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "graph/core/media_type_walk.h"
#include "graph/core/msfilters.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"

namespace {

// Builds media types for demultiplexer pins, then sets up pins, writers and wrappers through COM
// interfaces queried when needed. Creating a demultiplexer pin runs from the subtype to a format
// block, a stream id and an offset, then to the pin itself and its stream mapping. The audio
// setters funnel into SetPinWaveFormat, which picks among the types a pin lists instead of
// composing one. The filters configured here come from Field(), so they must have been created
// beforehand; a missing one is reported as an error. Profile reading keeps no state and fills a
// plain structure for the caller.
constexpr DWORD kSequenceHeaderBytes = 12;
// The sequence header starts at offset 132 and takes 12 bytes, hence 144. The size of the
// structure itself would not do, because it declares only the first DWORD of the header.
constexpr DWORD kMpeg2VideoInfoBytes = offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + kSequenceHeaderBytes;
static_assert(kMpeg2VideoInfoBytes == 144);

// 100-ns units at 29.97 frames per second.
constexpr REFERENCE_TIME kNtscFrameTime = 333667;

// The block comes from CoTaskMemAlloc, as media type owners expect when they free it. When
// allocation fails cbFormat already holds the size while pbFormat is null, so callers must test
// the returned pointer.
BYTE* NewFormat(AM_MEDIA_TYPE* type, const GUID& formatType, DWORD bytes) {
  type->formattype = formatType;
  type->cbFormat = bytes;
  type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(bytes));
  if (type->pbFormat) std::memset(type->pbFormat, 0, bytes);
  return type->pbFormat;
}

// Gives an empty pointer both for a null object and for a refused interface, so callers need a
// single test. The reference obtained belongs to the returned ComPtr.
template <class Interface>
ComPtr<Interface> Query(IUnknown* object) {
  ComPtr<Interface> result;
  if (object) object->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(&result));
  return result;
}

// A WM media type read whole through IWMMediaProps (size query, then the fetch).
std::vector<BYTE> ReadWmMediaType(IWMMediaProps* props) {
  DWORD size = 0;
  // Anything shorter than the structure is refused here, which lets callers cast the bytes to
  // WM_MEDIA_TYPE once they have checked that the vector is not empty.
  if (FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE)) return {};
  std::vector<BYTE> bytes(size);
  if (FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size))) return {};
  // The format pointer inside the type points into this same buffer. Returning the vector keeps
  // its heap block in place, so the pointer stays valid as long as the caller keeps the vector.
  return bytes;
}

// Copies a profile text of the given reader into a field of `units` characters, terminator included.
template <size_t units>
void ReadProfileText(IWMProfile* profile, HRESULT (IWMProfile::*read)(WCHAR*, DWORD*), WCHAR (&field)[units]) {
  DWORD length = 0;
  if (FAILED((profile->*read)(nullptr, &length)) || length == 0) return;
  // The extra zeroed character guarantees a terminator for the length scan below, even if the
  // reader fills everything it was offered.
  std::vector<WCHAR> text(length + 1, 0);
  if (FAILED((profile->*read)(text.data(), &length))) return;
  // Longer texts are cut to leave room for the terminator: a field of 10 characters keeps at most
  // 9. On the earlier returns the field is left as it was, so the caller has to clear it first.
  size_t count = std::min<size_t>(std::char_traits<char16_t>::length(text.data()), units - 1);
  std::copy_n(text.data(), count, field);
  field[count] = 0;
}

}  // namespace

// Expects a zeroed block of at least kMpeg2VideoInfoBytes, since fields not set here keep what the
// block held. The sequence header has 12 bits for each dimension, so both must stay at or below
// 4095. For 720x480 (0x2D0 by 0x1E0) the three size bytes are 0x2D, 0x01 and 0xE0: the middle one
// joins the low four bits of the width to the high four of the height.
void FillMpeg2VideoInfo(BYTE* block, DWORD width, DWORD height) {
  auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
  info->hdr.rcSource = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  info->hdr.AvgTimePerFrame = kNtscFrameTime;
  info->hdr.dwPictAspectRatioX = 4;
  info->hdr.dwPictAspectRatioY = 3;
  info->hdr.bmiHeader.biSize = 40;
  info->hdr.bmiHeader.biWidth = static_cast<LONG>(width);
  info->hdr.bmiHeader.biHeight = static_cast<LONG>(height);
  info->cbSequenceHeader = kSequenceHeaderBytes;
  info->dwProfile = 2;  // main
  info->dwLevel = 2;    // main
  // Sequence header: 12-bit width and height, then aspect 4:3 with 29.97 frames per second,
  // bit rate value 20000, marker bit and VBV buffer value 112.
  const BYTE header[kSequenceHeaderBytes] = {0x00,
                                             0x00,
                                             0x01,
                                             0xB3,
                                             static_cast<BYTE>(width >> 4),
                                             static_cast<BYTE>(((width << 4) + (height >> 8)) & 0xFF),
                                             static_cast<BYTE>(height & 0xFF),
                                             0x24,
                                             0x13,
                                             0x88,
                                             0x23,
                                             0x80};
  // Copied as bytes so that the header keeps its stream order whatever the byte order of a DWORD.
  // The target is addressed from the block because the copy runs past the one DWORD the structure
  // declares.
  std::memcpy(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), header, sizeof header);
}

// The block must hold a whole MPEG1WAVEFORMAT. It is overwritten completely from a zeroed local,
// so the time stamp fields end up 0. Only the byte rate varies; the rest is a fixed 48 kHz stereo
// Layer II description.
void FillMpegAudioFormat(BYTE* block, DWORD avgBytesPerSec) {
  MPEG1WAVEFORMAT wave{};
  wave.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  wave.wfx.nChannels = 2;
  wave.wfx.nSamplesPerSec = 48000;
  wave.wfx.nAvgBytesPerSec = avgBytesPerSec;
  wave.wfx.nBlockAlign = 4;
  wave.wfx.wBitsPerSample = 16;
  // cbSize counts only the bytes that follow the WAVEFORMATEX part, not the whole structure.
  wave.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  wave.fwHeadLayer = ACM_MPEG_LAYER2;
  wave.dwHeadBitrate = 256000;
  wave.fwHeadMode = 1;
  wave.fwHeadModeExt = 1;
  wave.wHeadEmphasis = 1;
  wave.fwHeadFlags = 0x001C;
  std::memcpy(block, &wave, sizeof wave);
}

// On S_OK the caller owns the format block and must release it with FreeMediaType. On failure
// there is nothing to free: an unknown subtype is turned away before any allocation, and a failed
// allocation leaves a null pointer. The ids handed out are the first video stream (0xE0), the
// first MPEG audio stream (0xC0) and private stream 1 (0xBD). Width and height matter for video
// only.
HRESULT BuildProgramStreamPinType(REFGUID subtype, DWORD width, DWORD height, AM_MEDIA_TYPE* type, BYTE* streamId,
                                  ULONG* substreamFilter, int32_t* dataOffset) {
  *type = AM_MEDIA_TYPE{};
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  type->lSampleSize = 0;
  type->subtype = subtype;
  *substreamFilter = 0;
  *dataOffset = 0;
  if (subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
    type->majortype = MEDIATYPE_Video;
    BYTE* block = NewFormat(type, FORMAT_MPEG2Video, kMpeg2VideoInfoBytes);
    if (!block) return E_OUTOFMEMORY;
    // Only the low 16 bits of each dimension are used, so 65536 + 720 counts as 720.
    FillMpeg2VideoInfo(block, width & 0xFFFF, height & 0xFFFF);
    *streamId = 0xE0;
    return S_OK;
  }
  if (subtype == MEDIASUBTYPE_MPEG1Payload || subtype == MEDIASUBTYPE_DOLBY_AC3) {
    type->majortype = MEDIATYPE_Audio;
    // Both audio subtypes carry the same MPEG wave block. AC-3 differs only in its subtype, stream
    // id, substream filter and data offset.
    BYTE* block = NewFormat(type, FORMAT_WaveFormatEx, sizeof(MPEG1WAVEFORMAT));
    if (!block) return E_OUTOFMEMORY;
    // Kept as the pins have always announced it; nothing downstream reads it for MPEG audio.
    FillMpegAudioFormat(block, 8192000);
    bool ac3 = subtype == MEDIASUBTYPE_DOLBY_AC3;
    *streamId = ac3 ? 0xBD : 0xC0;
    // AC-3 rides in private stream 1 behind its substream id and three bytes of frame count
    // and first access unit.
    *substreamFilter = ac3 ? 0x80 : 0;
    *dataOffset = ac3 ? 4 : 0;
    return S_OK;
  }
  return E_INVALIDARG;
}

// The pin is created first and mapped to its stream afterwards, so *pin can be set even when the
// result is a failure; the caller then still holds that reference. S_OK requires that the mapping
// succeeded too.
HRESULT CMSFilters::CreateDemuxOutputPin(GUID subtype, LPCWSTR pinName, IPin** pin, DWORD width, DWORD height) {
  const auto& demux = Field(MSFilter::Demux);
  if (!demux) return E_POINTER;
  if (!pin || !pinName) return E_POINTER;
  *pin = nullptr;
  AM_MEDIA_TYPE type;
  BYTE streamId = 0;
  ULONG substream = 0;
  int32_t offset = 0;
  // An unknown subtype is an error, never a success code that makes no pin.
  HRESULT hr = BuildProgramStreamPinType(subtype, width, height, &type, &streamId, &substream, &offset);
  if (FAILED(hr)) return hr;
  auto demuxer = Query<IMpeg2Demultiplexer>(demux.Get());
  HRESULT result = E_FAIL;
  if (demuxer) {
    // CreateOutputPin takes a writable string, so the constant name is copied first.
    std::u16string name(pinName);
    if (SUCCEEDED(demuxer->CreateOutputPin(&type, name.data(), pin)) && *pin) {
      auto map = Query<IMPEG2StreamIdMap>(*pin);
      if (map) result = map->MapStreamId(streamId, MPEG2_PROGRAM_ELEMENTARY_STREAM, substream, offset);
    }
  }
  // Reached whether or not the pin was made, so the format block is released on both paths, and
  // only after CreateOutputPin has finished with it.
  FreeMediaType(type);
  return result;
}

// Replaces the PIDs of the pin: the existing mappings are taken off one at a time, then the new
// one is added. S_OK says that the pin offers a PID map; the results of the single map and unmap
// calls are not passed on.
HRESULT CMSFilters::MapPinPid(IPin* pin, ULONG pid, MEDIA_SAMPLE_CONTENT content) {
  if (!pin) return E_POINTER;
  auto map = Query<IMPEG2PIDMap>(pin);
  if (!map) return E_FAIL;
  ComPtr<IEnumPIDMap> mapped;
  if (SUCCEEDED(map->EnumPIDMap(&mapped)) && mapped) {
    mapped->Reset();
    PID_MAP entry{};
    ULONG got = 0;
    while (mapped->Next(1, &entry, &got) == S_OK && got == 1) {
      ULONG old = entry.ulPID;
      map->UnmapPID(1, &old);
    }
  }
  // A pid of 0 means "clear only", so PID 0 itself cannot be mapped through this method.
  if (pid != 0) map->MapPID(1, &pid, content);
  return S_OK;
}

// Reports the first mapping only. With no PID mapped it still returns S_OK and leaves *pid
// untouched, so a caller that must notice this sets a known value beforehand.
HRESULT CMSFilters::GetPinPid(IPin* pin, ULONG* pid) {
  if (!pin || !pid) return E_POINTER;
  auto map = Query<IMPEG2PIDMap>(pin);
  if (!map) return E_FAIL;
  ComPtr<IEnumPIDMap> mapped;
  if (FAILED(map->EnumPIDMap(&mapped)) || !mapped) return E_FAIL;
  PID_MAP entry{};
  ULONG got = 0;
  if (mapped->Next(1, &entry, &got) == S_OK) *pid = entry.ulPID;
  return S_OK;
}

// Goes from the filter through its service provider to the advanced writer, and from there to
// IWMWriter, whose inputs are searched for one that offers a video format. The setting needs that
// input's number, and audio inputs may come before it.
HRESULT CMSFilters::SetASFWriterVideoSetting(bool deinterlace, DWORD value) {
  const auto& writer = Field(MSFilter::ASFWriter);
  if (!writer) return E_FAIL;
  auto services = Query<IServiceProvider>(writer.Get());
  if (!services) return E_NOINTERFACE;
  ComPtr<IWMWriterAdvanced2> advanced;
  // Our writer answers both settings on its IWMWriterAdvanced2 service.
  HRESULT hr = services->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2, reinterpret_cast<void**>(&advanced));
  if (FAILED(hr) || !advanced) return FAILED(hr) ? hr : E_FAIL;
  ComPtr<IWMWriter> wm;
  hr = advanced->QueryInterface(IID_IWMWriter, reinterpret_cast<void**>(&wm));
  if (FAILED(hr)) return hr;
  DWORD inputs = 0;
  if (FAILED(hr = wm->GetInputCount(&inputs))) return hr;
  bool found = false;
  DWORD videoInput = 0;
  for (DWORD input = 0; input < inputs; ++input) {
    DWORD formats = 0;
    if (FAILED(hr = wm->GetInputFormatCount(input, &formats))) continue;
    for (DWORD format = 0; format < formats; ++format) {
      ComPtr<IWMInputMediaProps> props;
      if (FAILED(hr = wm->GetInputFormat(input, format, &props)) || !props) continue;
      auto bytes = ReadWmMediaType(props.Get());
      if (!bytes.empty() && reinterpret_cast<const WM_MEDIA_TYPE*>(bytes.data())->majortype == MEDIATYPE_Video) {
        videoInput = input;  // the last input offering video wins
        found = true;
        // Leaves only the format loop, so later inputs are still examined. With audio on input 0
        // and video on 1 and 2, the setting goes to input 2.
        break;
      }
    }
  }
  // Without a video input there is nothing to set.
  if (!found) return E_FAIL;
  // One DWORD serves both settings because a WMT_TYPE_BOOL value is also four bytes long.
  return advanced->SetInputSetting(videoInput, deinterlace ? u"DeinterlaceMode" : u"FixedFrameRate",
                                   deinterlace ? WMT_TYPE_DWORD : WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&value),
                                   sizeof value);
}

HRESULT CMSFilters::SetASFWriterDeinterlaceMode(DWORD mode) { return SetASFWriterVideoSetting(true, mode); }

HRESULT CMSFilters::SetASFWriterFixedFrameRate(BOOL fixed) {
  return SetASFWriterVideoSetting(false, static_cast<DWORD>(fixed));
}

HRESULT CMSFilters::GetWMProfileInfo(IWMProfile* profile, WMProfileInfo* info) {
  if (!profile || !info) return E_POINTER;
  // Clearing first is what gives unreadable texts an empty string and absent streams a zero flag,
  // since the steps below write only what they manage to read.
  std::memset(info, 0, sizeof *info);
  ReadProfileText(profile, &IWMProfile::GetName, info->name);
  ReadProfileText(profile, &IWMProfile::GetDescription, info->description);
  if (auto profile2 = Query<IWMProfile2>(profile)) profile2->GetProfileID(&info->profileId);
  DWORD streams = 0;
  profile->GetStreamCount(&streams);
  // Streams that cannot be read are skipped without failing the call. If a profile has several
  // streams of one kind, the last readable one supplies the figures.
  for (DWORD i = 0; i < streams; ++i) {
    ComPtr<IWMStreamConfig> stream;
    if (FAILED(profile->GetStream(i, &stream)) || !stream) continue;
    auto props = Query<IWMMediaProps>(stream.Get());
    if (!props) continue;
    auto bytes = ReadWmMediaType(props.Get());
    if (bytes.empty()) continue;
    const auto* type = reinterpret_cast<const WM_MEDIA_TYPE*>(bytes.data());
    // The format block is checked for presence and length before the cast, as the major type alone
    // does not say which structure it holds.
    if (type->majortype == MEDIATYPE_Video && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
      info->hasVideo = 1;
      info->videoWidth = static_cast<DWORD>(video->rcSource.right);
      info->videoHeight = static_cast<DWORD>(video->rcSource.bottom);
      info->videoBitrate = video->dwBitRate;
    } else if (type->majortype == MEDIATYPE_Audio && type->pbFormat && type->cbFormat >= sizeof(WAVEFORMATEX)) {
      const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      info->hasAudio = 1;
      info->audioSamplesPerSec = wave->nSamplesPerSec;
      info->audioBitsPerSample = wave->wBitsPerSample;
      info->audioChannels = wave->nChannels;
      // Bytes to bits: 16000 bytes per second are reported as 128000.
      info->audioBitrate = wave->nAvgBytesPerSec * 8;
    }
  }
  return S_OK;
}

// A profile that cannot be loaded gives E_FAIL and leaves info untouched. A null info is caught by
// GetWMProfileInfo, after the profile has been loaded.
HRESULT CMSFilters::GetWMProfileInfoByID(GUID profileId, WMProfileInfo* info) {
  ComPtr<IWMProfileManager> manager;
  if (FAILED(WMCreateProfileManager(&manager)) || !manager) return E_FAIL;
  ComPtr<IWMProfile> profile;
  if (FAILED(manager->LoadProfileByID(profileId, &profile)) || !profile) return E_FAIL;
  return GetWMProfileInfo(profile.Get(), info);
}

HRESULT CMSFilters::ConfigAVIMux(int32_t masterStream, BOOL compatibility) {
  const auto& mux = Field(MSFilter::AVIMux);
  if (!mux) return E_POINTER;
  ComPtr<IConfigAviMux> config;
  HRESULT hr = mux->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&config));
  if (FAILED(hr)) return hr;
  // The results of both setters are not passed on, so S_OK tells only that the multiplexer has the
  // configuration interface.
  config->SetMasterStream(masterStream);
  config->SetOutputCompatibilityIndex(compatibility);
  return S_OK;
}

// Applies the format to the first output pin found. S_OK means such a pin exists; whether it took
// the format is known only to SetPinAudioFormat, whose result is not returned.
HRESULT CMSFilters::SetACMWrapperOutputFormat(DWORD sampleRate, WORD bitsPerSample, WORD channels) {
  const auto& wrapper = Field(MSFilter::ACMWrapper);
  if (!wrapper) return E_POINTER;
  ComPtr<IEnumPins> pins;
  HRESULT hr = wrapper->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
    PIN_INFO info{};
    bool output = SUCCEEDED(pin->QueryPinInfo(&info)) && info.dir == PINDIR_OUTPUT;
    // QueryPinInfo hands out a counted reference to the filter, which would leak if it were not
    // released here. The zeroed structure keeps the test valid when the query fails.
    if (info.pFilter) info.pFilter->Release();
    if (output) {
      SetPinAudioFormat(pin.Get(), sampleRate, bitsPerSample, channels);
      return S_OK;
    }
    // Drops the input pin so that the next call to Next fills an empty pointer.
    pin = nullptr;
  }
  return E_FAIL;
}

// The byte rate stays 0 on purpose of the match in SetPinWaveFormat, which then compares channels,
// rate and bits. Zero channels or a zero rate therefore end in E_INVALIDARG.
HRESULT CMSFilters::SetPinAudioFormat(IPin* pin, DWORD sampleRate, WORD bitsPerSample, WORD channels) {
  if (!pin) return E_POINTER;
  WAVEFORMATEX wave{};
  wave.nChannels = channels;
  wave.nSamplesPerSec = sampleRate;
  wave.wBitsPerSample = bitsPerSample;
  return SetPinWaveFormat(pin, wave);
}

// The wanted format is only a criterion; what gets set is a type the pin itself lists. A first
// pass sets a match, a second checks what is in force, and a third falls back to a near match.
HRESULT CMSFilters::SetPinWaveFormat(IPin* pin, WAVEFORMATEX wanted) {
  if (!pin) return E_POINTER;
  // A request that names neither a byte rate nor channels and a rate asks for nothing.
  if (wanted.nAvgBytesPerSec == 0 && (wanted.nChannels == 0 || wanted.nSamplesPerSec == 0)) return E_INVALIDARG;
  // With a byte rate given, nothing else is compared: 192000 fits 48 kHz stereo at 16 bits and
  // equally 96 kHz mono at 16 bits.
  auto matches = [&](const AM_MEDIA_TYPE* type) {
    const WAVEFORMATEX* wave = WaveFormatOf(type);
    if (!wave) return false;
    // Without a byte rate asked, the type's own byte rate is no match: a type that leaves it 0
    // would otherwise be taken whatever its channels and rate.
    if (wanted.nAvgBytesPerSec == 0)
      return wave->nChannels == wanted.nChannels && wave->nSamplesPerSec == wanted.nSamplesPerSec &&
             wave->wBitsPerSample == wanted.wBitsPerSample;
    return wave->nAvgBytesPerSec == wanted.nAvgBytesPerSec;
  };
  // The result of SetFormat is not looked at, and a pin without IAMStreamConfig is simply left
  // alone. Success is judged by the check that follows the first pass.
  auto setFormat = [&](AM_MEDIA_TYPE* type) {
    if (auto config = Query<IAMStreamConfig>(pin)) config->SetFormat(type);
  };
  HRESULT hr = VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
    if (!matches(type)) return false;
    setFormat(type);
    return true;
  });
  if (FAILED(hr)) return hr;
  bool inForce = false;
  // Answers true at the first type it sees, whether or not it matches, and so takes the type at
  // the head of the pin's list as the one in force.
  VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
    inForce = matches(type);
    return true;
  });
  if (inForce) return S_OK;
  // The rate and channels asked, whatever the bits; this never makes the answer a success.
  VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
    // Asked for 48 kHz stereo at 24 bits, a pin that lists only 16 bits gets its 48 kHz stereo
    // type set here.
    const WAVEFORMATEX* wave = WaveFormatOf(type);
    if (!wave || wave->nChannels != wanted.nChannels || wave->nSamplesPerSec != wanted.nSamplesPerSec) return false;
    setFormat(type);
    return true;
  });
  // E_FAIL does not mean that the pin is unchanged, as the fallback may just have set another bit
  // depth.
  return E_FAIL;
}
