/*
 * Encodes uncompressed video and 16-bit PCM into an ASF file through libavformat, with one input
 * pin for each stream of a Windows Media profile. A profile must be set first, since it builds the
 * pins; the file name is needed by the time Pause leaves the stopped state with a pin connected.
 * Pause then opens the encoders and the file. Samples go from a pin's Receive to ReceiveOn,
 * through that stream's encoder, and as encoded units into Output::Write. FinishLocked flushes the
 * encoders and closes the file, after the last end of stream, at Stop or on a write failure.
 * m_filterLock guards the configuration and m_streamLock the running output; where both are held,
 * m_filterLock is taken first.
 */
#include "platform/dshow/record/cwmasfwriter.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/record/encoder_support.h"
#include "platform/dshow/record/header_refresh.h"
#include "platform/dshow/record/pcm_frame_encoder.h"
#include "platform/dshow/record/video_frame_encoder.h"
#include "platform/dshow/record/wm_profile.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// The encoder of a profile stream's subtype; WMV2 and WMA2 for any other.
struct AsfEncoder {
  const GUID* subtype;
  const char* name;
  AVCodecID id;
};
// Row 0 is what EncoderOf returns for an unlisted subtype, so the order of the table matters: a
// new encoder goes below the first row unless it is to become the fallback.
const AsfEncoder kVideoEncoders[] = {
    {&WMMEDIASUBTYPE_WMV2, "wmv2", AV_CODEC_ID_WMV2},
    {&WMMEDIASUBTYPE_WMV1, "wmv1", AV_CODEC_ID_WMV1},
    {&WMMEDIASUBTYPE_M4S2, "mpeg4", AV_CODEC_ID_MPEG4},
    {&WMMEDIASUBTYPE_MP42, "msmpeg4v2", AV_CODEC_ID_MSMPEG4V2},
    {&WMMEDIASUBTYPE_MP43, "msmpeg4", AV_CODEC_ID_MSMPEG4V3},
};
const AsfEncoder kAudioEncoders[] = {
    {&WMMEDIASUBTYPE_WMAudioV8, "wmav2", AV_CODEC_ID_WMAV2},
    {&WMMEDIASUBTYPE_WMAudioV2, "wmav1", AV_CODEC_ID_WMAV1},
};
// Compares the GUIDs behind the pointers and returns a reference into the static table, so the
// result stays valid for the life of the program.
template <size_t N>
const AsfEncoder& EncoderOf(const AsfEncoder (&table)[N], const GUID& subtype) {
  for (const AsfEncoder& row : table)
    if (*row.subtype == subtype) return row;
  return table[0];
}
const AsfEncoder& VideoEncoderOf(const GUID& subtype) { return EncoderOf(kVideoEncoders, subtype); }
const AsfEncoder& AudioEncoderOf(const GUID& subtype) { return EncoderOf(kAudioEncoders, subtype); }


constexpr const char* kTag = "WM ASF Writer";
// Sample times count 100 ns units and the ASF streams count milliseconds. Write rescales between
// them: a start of 333667 becomes 33.
constexpr AVRational kReferenceTime{1, 10000000};
constexpr AVRational kAsfTime{1, 1000};
constexpr uint64_t kRefreshEveryMs = 2000;  // the header's size and length
// The first field holds the characters I420 in little-endian order (49 34 32 30); the rest is the
// common tail of FOURCC subtypes. InputFormat puts the same number into biCompression.
DS_GUID(kSubtypeI420, 0x30323449, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// One input format as the writer offers it.
class CWMInputProps final : public ComObject<IWMInputMediaProps> {
 public:
  // Type and name are held by value, so the object stays usable after the pins are rebuilt by
  // another profile.
  CWMInputProps(const CMediaType& type, std::u16string name) : m_type(type), m_name(std::move(name)) {}
  HRESULT GetType(GUID* p) override {
    if (!p) return E_POINTER;
    *p = m_type.majortype;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) override {
    return CWMStreamConfig::CopyOut(m_type, pType, pcbType);
  }
  // Changes this object's own format only; the pin it was made from keeps its type.
  HRESULT SetMediaType(WM_MEDIA_TYPE* pType) override {
    if (!pType) return E_POINTER;
    return m_type.Set(*pType);
  }
  HRESULT GetConnectionName(WCHAR* buffer, WORD* length) override { return Copy(m_name, buffer, length); }
  HRESULT GetGroupName(WCHAR* buffer, WORD* length) override { return Copy(u"", buffer, length); }

 private:
  // Lengths count characters with the terminator: "Video Input 01" needs 15. A null buffer asks
  // for the size, and a buffer that is too short fails with *length left as the caller set it.
  static HRESULT Copy(const std::u16string& text, WCHAR* buffer, WORD* length) {
    if (!length) return E_POINTER;
    const WORD needed = static_cast<WORD>(text.size() + 1);
    if (!buffer) {
      *length = needed;
      return S_OK;
    }
    if (*length < needed) return ASF_E_BUFFERTOOSMALL;
    std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
    *length = needed;
    return S_OK;
  }
  CMediaType m_type;
  std::u16string m_name;
};

// The raw formats an input takes: I420 and YUY2 at the profile's size, or PCM at its rate.
CMediaType InputFormat(const CMediaType& profileType, bool video, int position) {
  // For video, position 0 gives I420 and another position YUY2; for audio the position is not
  // looked at. Callers check the range beforehand, and the counts in CAsfInputPin::GetMediaType,
  // GetInputFormatCount and GetInputFormat have to agree with what is offered here.
  CMediaType mt;
  if (video) {
    const VIDEOINFOHEADER* p = VideoInfo(profileType);
    const bool i420 = position == 0;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(i420 ? &kSubtypeI420 : &MEDIASUBTYPE_YUY2);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    std::memset(vih, 0, sizeof *vih);
    // A profile type without a readable video format falls back to 320x240 at 333667 units a
    // frame, about 29.97 frames a second.
    vih->AvgTimePerFrame = p ? p->AvgTimePerFrame : 333667;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = p ? p->bmiHeader.biWidth : 320;
    vih->bmiHeader.biHeight = p ? p->bmiHeader.biHeight : 240;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = i420 ? 12 : 16;
    vih->bmiHeader.biCompression = i420 ? 0x30323449u : 0x32595559u;
    // I420 takes 12 bits a pixel and YUY2 16, hence the factors 3/2 and 4/2: at 320x240 that is
    // 115200 and 153600 bytes.
    vih->bmiHeader.biSizeImage =
        static_cast<DWORD>(vih->bmiHeader.biWidth * vih->bmiHeader.biHeight * (i420 ? 3 : 4) / 2);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  } else {
    const WAVEFORMATEX* p = WaveFormat(profileType);
    mt = MakePcmType(p ? p->nSamplesPerSec : 44100, 16, p ? p->nChannels : 2);
  }
  return mt;
}

}  // namespace

// The encoders and the file of one run.
class CWMAsfWriter::Output {
 public:
  // The order matters: the trailer is written through pb, so pb is closed after it, and the
  // context that holds pb is freed last. Without a written header there is no trailer to write,
  // which lets Pause drop a half-built Output on an early return.
  ~Output() {
    if (context) {
      if (headerWritten) av_write_trailer(context);
      if (context->pb) avio_closep(&context->pb);
      avformat_free_context(context);
    }
  }
  // One encoded unit into the file; a failure (a full disk) is kept for the caller.
  HRESULT Write(AVStream* st, const EncodedUnit& unit) {
    // The unit's bytes are copied into a packet of its own, because the muxer may hold packets
    // back for interleaving after this call has returned.
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, unit.size) < 0) {
      av_packet_free(&packet);
      return E_OUTOFMEMORY;
    }
    std::memcpy(packet->data, unit.data, static_cast<size_t>(unit.size));
    packet->stream_index = st->index;
    // Decoding and presentation time are both the unit's start, so the units of a stream have to
    // arrive in time order. The stream's own time base is used, since the muxer may replace the
    // one set in Pause when it writes the header.
    packet->pts = packet->dts = av_rescale_q(unit.start, kReferenceTime, st->time_base);
    packet->duration = av_rescale_q(unit.stop - unit.start, kReferenceTime, st->time_base);
    if (unit.syncPoint) packet->flags |= AV_PKT_FLAG_KEY;
    // The file holds each stream up to about the earliest of their last times: the muxer
    // interleaves them, and an unpaced source's sound may run far ahead.
    if (lastStart.size() <= static_cast<size_t>(st->index)) lastStart.resize(static_cast<size_t>(st->index) + 1, -1);
    // The maximum keeps a stream's last time from moving backwards.
    lastStart[static_cast<size_t>(st->index)] = std::max(lastStart[static_cast<size_t>(st->index)], unit.start);
    // Recomputed as the smallest last time among the streams that have delivered a unit; those
    // still at -1 are passed over. With video at 50000000 and sound at 80000000 the result is
    // 50000000, so 5 seconds are held by both.
    streamTime = -1;
    for (REFERENCE_TIME t : lastStart)
      if (t >= 0 && (streamTime < 0 || t < streamTime)) streamTime = t;
    // The muxer takes over the packet's data here, whether or not it succeeds, so the free below
    // releases just the emptied packet.
    int r = av_interleaved_write_frame(context, packet);
    av_packet_free(&packet);
    // Output is buffered, so a disk error can show up in pb->error while the call itself reports
    // success. The failure sticks: failed is not reset, and later calls return it too.
    if (r < 0 || (context->pb && context->pb->error < 0)) failed = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    return failed;
  }

  AVFormatContext* context = nullptr;
  bool headerWritten = false;
  // This vector, video, audio and pace are all indexed by pin number. An unconnected pin has a
  // null stream and null encoders, and a connected one has exactly one of the two encoders.
  std::vector<AVStream*> streams;
  std::vector<std::unique_ptr<VideoFrameEncoder>> video;
  std::vector<std::unique_ptr<PcmFrameEncoder>> audio;
  // The profile's frame rate over the input's: frames are dropped or repeated to keep it.
  struct FramePace {
    // Length of one output frame slot in 100 ns units.
    REFERENCE_TIME frameTime = 0;  // 0: every input frame is encoded once
    // Start time of the first timed sample, from which the slots are counted.
    REFERENCE_TIME first = 0;
    bool haveFirst = false;
    // Slots used up since first, including those skipped over after a gap; the next slot to fill
    // begins at encoded * frameTime.
    int64_t encoded = 0;
  };
  std::vector<FramePace> pace;
  HRESULT failed = S_OK;
  std::string path;
  std::vector<REFERENCE_TIME> lastStart;  // by stream, 100 ns; -1 before its first unit
  REFERENCE_TIME streamTime = 0;    // how far the file holds every stream, 100 ns
  // Zero means not yet armed; the first sample that ReceiveOn handles sets it.
  uint64_t nextRefresh = 0;         // on the clock's tick line
  REFERENCE_TIME nextStreamRefresh = kRefreshEveryMs * 10000;
};

// Collects the key frame and variable bit rate settings of a profile stream. Both interfaces are
// optional: whatever cannot be read leaves the defaults of AsfVideoRate, and a stream without a
// property vault returns early with at most the key frame spacing.
AsfVideoRate ReadVideoRate(IWMStreamConfig* stream) {
  AsfVideoRate rate;
  ComPtr<IWMVideoMediaProps> video;
  if (SUCCEEDED(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(video.GetAddressOf()))))
    video->GetMaxKeyFrameSpacing(&rate.maxKeyFrameSpacing);
  ComPtr<IWMPropertyVault> vault;
  if (FAILED(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(vault.GetAddressOf())))) return rate;
  auto read = [&](const char16_t* name, DWORD* value) {
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    DWORD size = sizeof *value;
    // A value counts only if it fills exactly the four bytes of a DWORD.
    return SUCCEEDED(vault->GetPropertyByName(name, &type, reinterpret_cast<BYTE*>(value), &size)) && size == sizeof *value;
  };
  DWORD enabled = 0;
  rate.variable = read(g_wszVBREnabled, &enabled) && enabled != 0;
  // Set when the quality property can be read at all, so a stored quality of 0 still selects
  // quality mode.
  rate.byQuality = read(g_wszVBRQuality, &rate.quality);
  read(g_wszVBRBitrateMax, &rate.peakBitrate);
  read(g_wszVBRBufferWindowMax, &rate.peakBufferMs);
  return rate;
}

// ---- pin ----

CAsfInputPin::CAsfInputPin(CWMAsfWriter* pWriter, int index, bool video, const CMediaType& profileType, DWORD bitrate,
                           CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin("CAsfInputPin", pWriter, pLock, phr, pName),
      m_pWriter(pWriter),
      m_index(index),
      m_video(video),
      m_profileType(profileType),
      m_bitrate(bitrate),
      m_connectionName(pName) {}

// Decides what Pause can rely on: video with a readable picture header in one of two layouts, or
// PCM that matches the profile. Video may differ from the profile in size, because the encoder is
// given both an input and an output size; sound gets no such conversion.
HRESULT CAsfInputPin::CheckMediaType(const CMediaType* pmt) {
  if (m_video) {
    if (*pmt->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    if (*pmt->Subtype() != MEDIASUBTYPE_YUY2 && *pmt->Subtype() != kSubtypeI420) return VFW_E_TYPE_NOT_ACCEPTED;
    const std::optional<VIDEOINFOHEADER> picture = PictureInfo(*pmt);
    if (!picture) return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG w = picture->bmiHeader.biWidth;
    const LONG h = picture->bmiHeader.biHeight < 0 ? -picture->bmiHeader.biHeight : picture->bmiHeader.biHeight;
    // Width must be even and height a multiple of 4, both at least 16; the sign of the height is
    // dropped first. 640x480 passes, while 640x482 is refused because 482 & 3 is 2.
    return (w >= 16 && h >= 16 && !(w & 1) && !(h & 3)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  const WAVEFORMATEX* wf = WaveFormat(*pmt);
  const WAVEFORMATEX* want = WaveFormat(m_profileType);
  if (*pmt->Type() != MEDIATYPE_Audio || *pmt->Subtype() != MEDIASUBTYPE_PCM || !wf || !want) return VFW_E_TYPE_NOT_ACCEPTED;
  // The profile fixes the sound's rate and channels; the capture is set to them.
  return (wf->wBitsPerSample == 16 && wf->nSamplesPerSec == want->nSamplesPerSec && wf->nChannels == want->nChannels)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAsfInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > (m_video ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = InputFormat(m_profileType, m_video, iPosition);
  return S_OK;
}

// The base class checks the sample first. Results other than S_OK are handed back at once,
// including S_FALSE, which is a success code but means the sample is not to be processed.
HRESULT CAsfInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return m_pWriter->ReceiveOn(m_index, pSample);
}

HRESULT CAsfInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pWriter->EndOfStreamOn(m_index);
}

// ---- filter ----

CUnknown* CWMAsfWriter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CWMAsfWriter(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CWMAsfWriter::CWMAsfWriter(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CWMAsfWriter", pUnkOuter, &m_filterLock, CLSID_WMAsfWriter, phr) {}

CWMAsfWriter::~CWMAsfWriter() = default;

HRESULT CWMAsfWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IConfigAsfWriter) return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
  if (riid == IID_IFileSinkFilter || riid == IID_IFileSinkFilter2)
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  if (riid == IID_IServiceProvider) return GetInterface(static_cast<IServiceProvider*>(this), ppv);
  if (riid == IID_IWMWriter) return GetInterface(static_cast<IWMWriter*>(this), ppv);
  if (riid == IID_IWMWriterAdvanced || riid == IID_IWMWriterAdvanced2)
    return GetInterface(static_cast<IWMWriterAdvanced2*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CWMAsfWriter::GetPinCount() {
  CAutoLock lock(&m_filterLock);
  return static_cast<int>(m_inputs.size());
}

CBasePin* CWMAsfWriter::GetPin(int n) {
  CAutoLock lock(&m_filterLock);
  return (n >= 0 && n < static_cast<int>(m_inputs.size())) ? m_inputs[static_cast<size_t>(n)].get() : nullptr;
}

// ---- IConfigAsfWriter ----

HRESULT CWMAsfWriter::ConfigureFilterUsingProfileId(DWORD) { return E_NOTIMPL; }  // the version-4 profile ids
HRESULT CWMAsfWriter::GetCurrentProfileId(DWORD* p) {
  if (!p) return E_POINTER;
  return E_NOTIMPL;
}

// Takes no lock itself; loading the profile touches no filter state, and
// ConfigureFilterUsingProfile locks for the change.
HRESULT CWMAsfWriter::ConfigureFilterUsingProfileGuid(REFGUID guidProfile) {
  ComPtr<IWMProfileManager> manager;
  HRESULT hr = WMCreateProfileManager(manager.GetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IWMProfile> profile;
  if (FAILED(hr = manager->LoadProfileByID(guidProfile, profile.GetAddressOf()))) return hr;
  return ConfigureFilterUsingProfile(profile.Get());
}

HRESULT CWMAsfWriter::GetCurrentProfileGuid(GUID* p) {
  if (!p) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  if (!m_profile) return E_FAIL;
  *p = m_profileId;
  return S_OK;
}

// Builds a new set of pins in a local vector and swaps it in once every stream has been accepted,
// so a failure part way leaves the former pins and profile in place. The filter must be stopped
// and its pins unconnected, because the swap destroys the old pins.
HRESULT CWMAsfWriter::ConfigureFilterUsingProfile(IWMProfile* pProfile) {
  if (!pProfile) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  for (auto& pin : m_inputs)
    if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  DWORD count = 0;
  HRESULT hr = pProfile->GetStreamCount(&count);
  if (FAILED(hr)) return hr;
  std::vector<std::unique_ptr<CAsfInputPin>> inputs;
  int videoInputs = 0, audioInputs = 0;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> stream;
    if (FAILED(hr = pProfile->GetStream(i, stream.GetAddressOf()))) return hr;
    ComPtr<IWMMediaProps> props;
    if (FAILED(hr = stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.GetAddressOf()))))
      return hr;
    DWORD size = 0;
    // First call asks for the size, the second fills the buffer. The buffer holds more than the
    // structure itself, since the format block travels with it.
    if (FAILED(hr = props->GetMediaType(nullptr, &size))) return hr;
    std::vector<BYTE> buffer(size);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
    // The size test runs first, so a buffer too small for the structure is never passed on as one.
    if (size < sizeof(WM_MEDIA_TYPE) || FAILED(hr = props->GetMediaType(type, &size))) return FAILED(hr) ? hr : E_FAIL;
    CMediaType mt(*type);
    DWORD bitrate = 0;
    stream->GetBitrate(&bitrate);
    const bool video = mt.majortype == MEDIATYPE_Video;
    if (video ? !VideoInfo(mt) : (mt.majortype != MEDIATYPE_Audio || !WaveFormat(mt))) {
      LogRecording(kTag, "profile stream %u is neither video nor audio in a known format", static_cast<unsigned>(i));
      return E_INVALIDARG;
    }
    // Video and audio are numbered apart: a profile with one of each gives "Video Input 01" and
    // "Audio Input 01".
    std::u16string name = video ? u"Video Input 0" + std::u16string(1, static_cast<char16_t>(u'1' + videoInputs++))
                                : u"Audio Input 0" + std::u16string(1, static_cast<char16_t>(u'1' + audioInputs++));
    HRESULT made = S_OK;
    // The pin's index is the profile's stream number and also its place in m_inputs, since each
    // pass of the loop adds one pin or returns. ReceiveOn and EndOfStreamOn depend on this.
    inputs.push_back(std::make_unique<CAsfInputPin>(this, static_cast<int>(i), video, mt, bitrate, &m_filterLock,
                                                    &made, name.c_str()));
    if (video) inputs.back()->rate = ReadVideoRate(stream.Get());
  }
  if (inputs.empty()) return E_INVALIDARG;
  // Stays all zero for a profile without IWMProfile2, and GetCurrentProfileGuid then reports that
  // zero id with S_OK.
  GUID id{};
  ComPtr<IWMProfile2> withId;
  if (SUCCEEDED(pProfile->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(withId.GetAddressOf()))))
    withId->GetProfileID(&id);
  m_inputs = std::move(inputs);
  m_profile = ComPtr<IWMProfile>(pProfile);
  m_profileId = id;
  // Tells pin enumerators already handed out that their list is stale.
  IncrementPinVersion();
  return S_OK;
}

// The caller receives its own reference and has to release it.
HRESULT CWMAsfWriter::GetCurrentProfile(IWMProfile** pp) {
  if (!pp) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  *pp = m_profile.Get();
  if (!*pp) return E_FAIL;
  (*pp)->AddRef();
  return S_OK;
}

HRESULT CWMAsfWriter::SetIndexMode(BOOL bIndexFile) {
  m_index = bIndexFile;
  return S_OK;
}
HRESULT CWMAsfWriter::GetIndexMode(BOOL* p) {
  if (!p) return E_POINTER;
  *p = m_index;
  return S_OK;
}

// ---- IFileSinkFilter2 ----

HRESULT CWMAsfWriter::SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  m_fileName = pszFileName;
  return S_OK;
}

// The string is allocated with CoTaskMemAlloc and belongs to the caller, who frees it with
// CoTaskMemFree. With no name set the call fails and the pointer is null.
HRESULT CWMAsfWriter::GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  *ppszFileName = nullptr;
  if (m_fileName.empty()) return E_FAIL;
  // One extra character makes room for the terminator, which the copy below includes.
  auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((m_fileName.size() + 1) * sizeof(WCHAR)));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, m_fileName.c_str(), (m_fileName.size() + 1) * sizeof(WCHAR));
  *ppszFileName = text;
  if (pmt) std::memset(pmt, 0, sizeof *pmt);
  return S_OK;
}

HRESULT CWMAsfWriter::SetMode(DWORD dwFlags) {
  m_mode = dwFlags;
  return S_OK;
}
HRESULT CWMAsfWriter::GetMode(DWORD* p) {
  if (!p) return E_POINTER;
  *p = m_mode;
  return S_OK;
}

// ---- IServiceProvider, IWMWriter, IWMWriterAdvanced2 ----

HRESULT CWMAsfWriter::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (guidService != IID_IWMWriterAdvanced2 && guidService != IID_IWMWriterAdvanced && guidService != IID_IWMWriter)
    return E_NOINTERFACE;
  return QueryInterface(riid, ppvObject);
}

HRESULT CWMAsfWriter::SetProfileByID(REFGUID guidProfile) { return ConfigureFilterUsingProfileGuid(guidProfile); }
HRESULT CWMAsfWriter::SetProfile(IWMProfile* pProfile) { return ConfigureFilterUsingProfile(pProfile); }
HRESULT CWMAsfWriter::SetOutputFilename(const WCHAR* name) { return SetFileName(name, nullptr); }

HRESULT CWMAsfWriter::GetInputCount(DWORD* p) {
  if (!p) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  *p = static_cast<DWORD>(m_inputs.size());
  return S_OK;
}

// Format 0 stands for the input's properties, which is I420 for video.
HRESULT CWMAsfWriter::GetInputProps(DWORD input, IWMInputMediaProps** pp) { return GetInputFormat(input, 0, pp); }
HRESULT CWMAsfWriter::SetInputProps(DWORD, IWMInputMediaProps*) { return E_NOTIMPL; }  // the pins negotiate

HRESULT CWMAsfWriter::GetInputFormatCount(DWORD input, DWORD* p) {
  if (!p) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  if (input >= m_inputs.size()) return E_INVALIDARG;
  *p = m_inputs[input]->IsVideo() ? 2 : 1;
  return S_OK;
}

// Returns a new object describing the format; changing it does not reach the pin.
HRESULT CWMAsfWriter::GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  CAutoLock lock(&m_filterLock);
  if (input >= m_inputs.size()) return E_INVALIDARG;
  const CAsfInputPin& pin = *m_inputs[input];
  if (format >= (pin.IsVideo() ? 2u : 1u)) return E_INVALIDARG;
  auto props = MakeComObject<CWMInputProps>(InputFormat(pin.ProfileType(), pin.IsVideo(), static_cast<int>(format)),
                                            pin.ConnectionName());
  return props->QueryInterface(IID_IWMInputMediaProps, reinterpret_cast<void**>(pp));
}

HRESULT CWMAsfWriter::GetSinkCount(DWORD* p) {
  if (!p) return E_POINTER;
  *p = 1;  // the file
  return S_OK;
}
HRESULT CWMAsfWriter::SetLiveSource(BOOL) { return S_OK; }
HRESULT CWMAsfWriter::IsRealTime(BOOL* p) {
  if (!p) return E_POINTER;
  *p = FALSE;
  return S_OK;
}

// Both settings are four bytes long. A null pValue asks for type and length only, and a length
// below 4 fails after the type has been filled in.
HRESULT CWMAsfWriter::GetInputSetting(DWORD input, const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                      WORD* pcbLength) {
  if (!pszName || !pType || !pcbLength) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  if (input >= m_inputs.size()) return E_INVALIDARG;
  const std::u16string name = pszName;
  DWORD value;
  if (name == u"DeinterlaceMode") {
    *pType = WMT_TYPE_DWORD;
    value = m_inputs[input]->deinterlaceMode;
  } else if (name == u"FixedFrameRate") {
    *pType = WMT_TYPE_BOOL;
    value = static_cast<DWORD>(m_inputs[input]->fixedFrameRate);
  } else {
    return E_INVALIDARG;
  }
  if (!pValue) {
    *pcbLength = 4;
    return S_OK;
  }
  if (*pcbLength < 4) return ASF_E_BUFFERTOOSMALL;
  std::memcpy(pValue, &value, 4);
  *pcbLength = 4;
  return S_OK;
}

// Name, type and kind of pin must all fit; audio pins are refused for both settings. Pause reads
// the deinterlace mode when it opens the encoder, so a change during a run counts from the next
// start.
HRESULT CWMAsfWriter::SetInputSetting(DWORD input, const WCHAR* pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                                      WORD cbLength) {
  if (!pszName || !pValue) return E_POINTER;
  CAutoLock lock(&m_filterLock);
  if (input >= m_inputs.size() || cbLength != 4) return E_INVALIDARG;
  CAsfInputPin& pin = *m_inputs[input];
  const std::u16string name = pszName;
  DWORD value;
  std::memcpy(&value, pValue, 4);
  // Modes 0 to 2 are accepted, and Pause turns mode 2 into the encoder's fieldOnly setting.
  if (name == u"DeinterlaceMode" && Type == WMT_TYPE_DWORD && pin.IsVideo()) {
    if (value > 2) return E_INVALIDARG;
    pin.deinterlaceMode = value;
    return S_OK;
  }
  if (name == u"FixedFrameRate" && Type == WMT_TYPE_BOOL && pin.IsVideo()) {
    pin.fixedFrameRate = value ? TRUE : FALSE;
    return S_OK;
  }
  return E_INVALIDARG;
}

// ---- streaming ----

HRESULT CWMAsfWriter::Pause() {
  CAutoLock lock(&m_filterLock);
  // Read before the base class call, which changes m_State.
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !starting) return hr;
  bool anyConnected = false;
  for (auto& pin : m_inputs) anyConnected = anyConnected || pin->IsConnected();
  // With no pin connected there is nothing to record, so the filter pauses without a file, and no
  // file name is required.
  if (!anyConnected) return S_OK;
  if (m_fileName.empty()) {
    LogRecording(kTag, "no file name set");
    return E_FAIL;
  }
  std::lock_guard slock(m_streamLock);
  auto out = std::make_unique<Output>();
  const std::string path = Utf16ToUtf8(m_fileName);
  if (avformat_alloc_output_context2(&out->context, nullptr, "asf", path.c_str()) < 0 || !out->context) return E_FAIL;
  out->streams.assign(m_inputs.size(), nullptr);
  out->pace.assign(m_inputs.size(), {});
  out->video.resize(m_inputs.size());
  out->audio.resize(m_inputs.size());
  // Pins count as ended until the loop below finds them connected. Otherwise an unconnected pin
  // would keep EndOfStreamOn waiting forever.
  m_eos.assign(m_inputs.size(), true);
  for (size_t i = 0; i < m_inputs.size(); ++i) {
    CAsfInputPin& pin = *m_inputs[i];
    if (!pin.IsConnected()) continue;
    AVStream* st = avformat_new_stream(out->context, nullptr);
    if (!st) return E_OUTOFMEMORY;
    AVCodecParameters* par = st->codecpar;
    std::vector<BYTE> extradata;
    if (pin.IsVideo()) {
      const std::optional<VIDEOINFOHEADER> in = PictureInfo(pin.CurrentMediaType());
      if (!in) return E_UNEXPECTED;
      const VIDEOINFOHEADER* want = VideoInfo(pin.ProfileType());
      VideoFrameEncoder::Settings v;
      const AsfEncoder& encoder = VideoEncoderOf(*pin.ProfileType().Subtype());
      v.encoder = encoder.name;
      v.width = in->bmiHeader.biWidth;
      v.height = in->bmiHeader.biHeight < 0 ? -in->bmiHeader.biHeight : in->bmiHeader.biHeight;
      v.yuy2 = *pin.CurrentMediaType().Subtype() == MEDIASUBTYPE_YUY2;
      v.outWidth = want->bmiHeader.biWidth;
      v.outHeight = want->bmiHeader.biHeight < 0 ? -want->bmiHeader.biHeight : want->bmiHeader.biHeight;
      v.fieldOnly = pin.deinterlaceMode == 2;
      // The profile's rate is the file's; without one, the input's.
      REFERENCE_TIME perFrame = want->AvgTimePerFrame > 0  ? want->AvgTimePerFrame
                                : in->AvgTimePerFrame > 0 ? in->AvgTimePerFrame
                                                          : 333667;
      out->pace[i].frameTime = perFrame;
      // Both roundings of the 29.97 frame time map to the exact 30000/1001. Others are
      // approximated as a fraction: 400000 gives 25/1.
      AVRational rate = perFrame == 333667 || perFrame == 333666 ? AVRational{30000, 1001}
                                                                 : av_d2q(1e7 / static_cast<double>(perFrame), 100000);
      v.frameRateNum = rate.num;
      v.frameRateDen = rate.den;
      v.gop = 90;
      v.bitRate = pin.Bitrate() ? pin.Bitrate() : 500000;
      const AsfVideoRate& asked = pin.rate;
      // Turns the spacing from 100 ns units into frames, with a minimum of 1. For example,
      // 80000000 (8 seconds) at 30000/1001 gives 239 after truncation.
      if (asked.maxKeyFrameSpacing > 0)
        v.gop = static_cast<int>(std::max<LONGLONG>(1, asked.maxKeyFrameSpacing * rate.num / (10000000LL * rate.den)));
      // Quality takes precedence over a peak bit rate when the profile has both. The integer
      // arithmetic gives 31 for quality 0, 16 for 50 and 1 for 100; larger values are held to 100.
      if (asked.variable && asked.byQuality) {
        // The SDK's 0-100 quality onto the encoder's quantiser scale, 31 coarsest to 1 finest.
        v.qscale = static_cast<int>(31 - std::min<DWORD>(asked.quality, 100) * 30 / 100);
      } else if (asked.variable && asked.peakBitrate > 0) {
        v.maxRate = asked.peakBitrate;
        // Bits the encoder may buffer, with one second assumed when no window is given: 2000000
        // bits a second over 1500 ms make 3000000. The cast comes first because the product can
        // exceed 32 bits.
        v.bufferSize = static_cast<int64_t>(asked.peakBitrate) * (asked.peakBufferMs ? asked.peakBufferMs : 1000) / 1000;
      }
      out->video[i] = VideoFrameEncoder::Open(v, kTag);
      if (!out->video[i]) return E_FAIL;
      extradata = out->video[i]->Extradata();
      par->codec_type = AVMEDIA_TYPE_VIDEO;
      par->codec_id = encoder.id;
      par->width = v.outWidth;
      par->height = v.outHeight;
      par->bit_rate = v.bitRate;
    } else {
      const WAVEFORMATEX* in = WaveFormat(pin.CurrentMediaType());
      PcmFrameEncoder::Settings a;
      const AsfEncoder& encoder = AudioEncoderOf(*pin.ProfileType().Subtype());
      a.encoder = encoder.name;
      a.sampleRate = static_cast<int>(in->nSamplesPerSec);
      a.channels = in->nChannels;
      a.bitRate = pin.Bitrate() ? pin.Bitrate() : 64000;
      out->audio[i] = PcmFrameEncoder::Open(a, kTag);
      if (!out->audio[i]) return E_FAIL;
      extradata = out->audio[i]->Extradata();
      par->codec_type = AVMEDIA_TYPE_AUDIO;
      par->codec_id = encoder.id;
      par->sample_rate = a.sampleRate;
      av_channel_layout_default(&par->ch_layout, a.channels);
      // Bit rate, block size and frame size are read back from the opened encoder, so the header
      // describes what it really produces rather than what was asked for.
      par->bit_rate = out->audio[i]->BitRate();
      par->block_align = out->audio[i]->BlockAlign();
      par->frame_size = out->audio[i]->FrameSize();
    }
    if (!extradata.empty()) {
      // Must come from FFmpeg's allocator, because freeing the format context frees it as well.
      // The zeroed padding is required by FFmpeg, whose readers may run past the end;
      // extradata_size leaves it out.
      par->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!par->extradata) return E_OUTOFMEMORY;
      std::memcpy(par->extradata, extradata.data(), extradata.size());
      par->extradata_size = static_cast<int>(extradata.size());
    }
    st->time_base = kAsfTime;
    out->streams[i] = st;
    m_eos[i] = false;
  }
  // Comes after all encoders have opened, so an encoder that fails does not create a file or
  // truncate an existing one.
  if (avio_open(&out->context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
    LogRecording(kTag, "cannot create %s", path.c_str());
    return E_FAIL;
  }
  if (avformat_write_header(out->context, nullptr) < 0) {
    LogRecording(kTag, "the ASF muxer does not take these streams");
    return E_FAIL;
  }
  // From here on the destructor of Output writes the trailer.
  out->headerWritten = true;
  out->path = path;
  m_outputFile = std::move(out);
  m_finished = false;
  return S_OK;
}

// Closes the file before the base class stops the pins. Taking m_streamLock waits for a sample in
// progress, and later ones find no output and get S_FALSE. No EC_COMPLETE is sent from here.
HRESULT CWMAsfWriter::Stop() {
  CAutoLock lock(&m_filterLock);
  {
    std::lock_guard slock(m_streamLock);
    if (m_outputFile && !m_finished) FinishLocked(false);
    m_outputFile.reset();
  }
  return CBaseFilter::Stop();
}

// Encodes one sample, keeps the header current and deals with write errors, all under
// m_streamLock, so the pins' threads take turns at the shared muxer. S_FALSE tells the source to
// stop sending: nothing is open or the file is already finished.
HRESULT CWMAsfWriter::ReceiveOn(int index, IMediaSample* sample) {
  std::lock_guard lock(m_streamLock);
  if (!m_outputFile || m_finished) return S_FALSE;
  Output& out = *m_outputFile;
  AVStream* st = out.streams[static_cast<size_t>(index)];
  if (!st) return S_FALSE;
  // The encoder calls this for each unit it finishes, which may be none or several for one Push;
  // write errors are also kept in out.failed.
  auto write = [&out, st](const EncodedUnit& unit) { return out.Write(st, unit); };
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  if (!timed) start = 0;
  HRESULT hr = S_OK;
  if (VideoFrameEncoder* video = out.video[static_cast<size_t>(index)].get()) {
    Output::FramePace& pace = out.pace[static_cast<size_t>(index)];
    // Without a time there is no slot to assign, so the frame is encoded once and the slot count
    // stays as it is.
    if (!timed || pace.frameTime <= 0) {
      hr = video->Push(data, sample->GetActualDataLength(), start, write);
    } else {
      if (!pace.haveFirst) {
        pace.haveFirst = true;
        pace.first = start;
      }
      // Example for the gap rule with slots of 400000: at elapsed 100000000 with 25 slots used,
      // the lag of 90000000 exceeds 3200000, so encoded jumps to 250. The loop then pushes the
      // frame once instead of 226 times.
      const REFERENCE_TIME elapsed = start - pace.first;
      // After a gap in the input the count starts again from its time instead of filling it.
      if (elapsed - pace.encoded * pace.frameTime > 8 * pace.frameTime) pace.encoded = elapsed / pace.frameTime;
      // Each frame fills the profile's frame slots it reaches, within half a frame.
      while (SUCCEEDED(hr) && elapsed + pace.frameTime / 2 >= pace.encoded * pace.frameTime) {
        // With slots of 400000, input frames 800000 apart are pushed once for the first and twice
        // for each that follows. Input 200000 apart gets every second frame dropped: the frame at
        // 400000 reaches 600000, short of the slot at 800000.
        hr = video->Push(data, sample->GetActualDataLength(), start, write);
        ++pace.encoded;
      }
    }
  } else {
    hr = out.audio[static_cast<size_t>(index)]->Push(data, sample->GetActualDataLength(), start, write);
  }
  const uint64_t now = ClockTickMs();
  // Arms the clock on the first sample, so the first refresh by the clock comes two seconds later.
  if (out.nextRefresh == 0) out.nextRefresh = now + kRefreshEveryMs;
  if (SUCCEEDED(out.failed) && (now >= out.nextRefresh || out.streamTime >= out.nextStreamRefresh)) {
    // Every few seconds, of the clock or of the stream, the header is told the file's size and
    // length so far, so a recording cut off states what it holds.
    out.nextRefresh = now + kRefreshEveryMs;
    // Counted on from the time reached, not from the old mark, so a jump in the stream causes one
    // refresh and not a series.
    out.nextStreamRefresh = out.streamTime + kRefreshEveryMs * 10000;
    // RefreshAsfHeader is given the path and not this context, so bytes still in the muxer's
    // output buffer are pushed out to the file first.
    avio_flush(out.context->pb);
    // A failed refresh is logged and recording goes on, as the samples themselves are not
    // affected.
    if (FAILED(RefreshAsfHeader(out.path, out.streamTime)))
      LogRecording(kTag, "the header of %s could not be brought up to date", out.path.c_str());
  }
  if (FAILED(out.failed)) {
    // A full disk: what was written stays a playable file.
    HRESULT failed = out.failed;
    // The code was copied out above because FinishLocked destroys the Output that out refers to;
    // out must not be used after that call. Later samples then get S_FALSE.
    NotifyEvent(EC_ERRORABORT, failed, 0);
    FinishLocked(false);
    return failed;
  }
  return hr;
}

HRESULT CWMAsfWriter::EndOfStreamOn(int index) {
  std::lock_guard lock(m_streamLock);
  // The size test covers a call before the first start, when m_eos is still empty.
  if (static_cast<size_t>(index) < m_eos.size()) m_eos[static_cast<size_t>(index)] = true;
  // The file is finished when the last connected pin has ended; until then the other pins go on
  // recording.
  if (m_outputFile && !m_finished && std::all_of(m_eos.begin(), m_eos.end(), [](bool e) { return e; }))
    FinishLocked(true);
  return S_OK;
}

// The caller holds m_streamLock and has made sure that m_outputFile is set. Setting m_finished
// first makes ReceiveOn refuse later samples and keeps the other callers from finishing twice.
void CWMAsfWriter::FinishLocked(bool complete) {
  m_finished = true;
  Output& out = *m_outputFile;
  // After a write failure the encoders are not flushed, since their remaining units would go to
  // the same failing file.
  if (SUCCEEDED(out.failed)) {
    for (size_t i = 0; i < out.streams.size(); ++i) {
      AVStream* st = out.streams[i];
      if (!st) continue;
      auto write = [&out, st](const EncodedUnit& unit) { return out.Write(st, unit); };
      // Units still inside the encoders have to be written while the context is open, that is
      // before the reset below.
      if (out.video[i]) out.video[i]->Flush(write);
      if (out.audio[i]) out.audio[i]->Flush(write);
    }
  }
  // Closing the file writes the trailer.
  m_outputFile.reset();
  // Sent after the file is closed, so whoever waits for EC_COMPLETE finds it finished. Only
  // EndOfStreamOn passes true; a stop or an error does not count as completion.
  if (complete && m_State == State_Running) NotifyEvent(EC_COMPLETE, S_OK, 0);
}
