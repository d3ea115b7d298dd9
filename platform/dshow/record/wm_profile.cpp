/*
 * Serves Windows Media profiles from memory: a manager hands out profiles, a profile holds
 * streams, and a stream holds its media type, extensions and property vault. Built-in profiles are
 * rows of constant tables, turned into fresh objects on each load, while other profiles start
 * empty or are parsed from text. A stream must have a number before a profile takes it, and the
 * profile stores a clone, so later edits go through the stored stream or through ReconfigStream.
 * Codec enumeration shares the codec tables and media type builders with the built-in profiles,
 * and the manager's version and rate settings decide what it lists. Getters with variable-length
 * output follow a two-call pattern: a null buffer asks for the size, and a short buffer fails but
 * still reports it.
 */
#include "platform/dshow/record/wm_profile.h"
#include "platform/dshow/record/wm_profile_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/com/combase.h"

namespace {

// The system profiles, by version. Ids are this system's own.
struct SystemProfile {
  // GetSystemProfileCount and LoadSystemProfile pick rows by exact equality with this version.
  WMT_VERSION version;
  GUID id;
  const char16_t* name;
  const char16_t* description;
  int width, height, videoKbps;  // width 0: no video
  // Rates are in thousands of bits a second; MakeSystemProfile multiplies them by 1000 for the
  // stream bitrate.
  int sampleRate, channels, audioKbps;
};

// Row order matters: LoadSystemProfile counts rows of one version from 0, so version 8 index 1 is
// the 640 x 480 row. Inserting a row shifts the later indexes of its version, but not lookups by
// id.
constexpr SystemProfile kSystemProfiles[] = {
    {WMT_VER_7_0, {0x5B9E0A10, 0x7000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x07, 0x01}},
     u"Video for LAN, cable modem, or xDSL (100 to 768 Kbps)", u"320 x 240, 250 Kbps video, 32 Kbps stereo audio",
     320, 240, 250, 32000, 2, 32},
    {WMT_VER_7_0, {0x5B9E0A10, 0x7000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x07, 0x02}},
     u"Audio for CD-quality transparency (128 Kbps)", u"128 Kbps stereo audio", 0, 0, 0, 44100, 2, 128},
    {WMT_VER_8_0, {0x5B9E0A10, 0x8000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x08, 0x01}},
     u"Windows Media Video 8 for Local Area Network (384 Kbps)", u"320 x 240, 320 Kbps video, 64 Kbps stereo audio",
     320, 240, 320, 44100, 2, 64},
    {WMT_VER_8_0, {0x5B9E0A10, 0x8000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x08, 0x02}},
     u"Windows Media Video 8 for Local Area Network (768 Kbps)", u"640 x 480, 704 Kbps video, 64 Kbps stereo audio",
     640, 480, 704, 44100, 2, 64},
    {WMT_VER_8_0, {0x5B9E0A10, 0x8000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x08, 0x03}},
     u"Windows Media Audio 8 for Dial-up Modem (FM Radio Stereo, 28.8 Kbps)", u"22 kHz stereo audio, 20 Kbps", 0, 0, 0,
     22050, 2, 20},
    {WMT_VER_9_0, {0x5B9E0A10, 0x9000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x09, 0x01}},
     u"Windows Media Video 9 for Broadband (NTSC, 1400 Kbps)", u"720 x 480, 1272 Kbps video, 128 Kbps stereo audio",
     720, 480, 1272, 48000, 2, 128},
    {WMT_VER_9_0, {0x5B9E0A10, 0x9000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x09, 0x02}},
     u"Windows Media Audio 9 for Broadband (stereo, 96 Kbps)", u"44 kHz stereo audio, 96 Kbps", 0, 0, 0, 44100, 2, 96},
};

// The profiles the stored recording formats "WMV" and "WMA" name by default: loaded by their id,
// listed under no version, so a default record records instead of naming a profile no one has.
constexpr SystemProfile kRecordDefaultProfiles[] = {
    {WMT_VER_8_0, {0xAA980124, 0xBF10, 0x4E4F, {0x9A, 0xFD, 0x43, 0x29, 0xA7, 0x39, 0x5C, 0xFF}},
     u"Video recording (1128 Kbps)", u"640 x 480, 1000 Kbps video, 128 Kbps stereo audio", 640, 480, 1000, 44100, 2,
     128},
    {WMT_VER_8_0, {0x407B9450, 0x8BDC, 0x4EE5, {0x88, 0xB8, 0x6F, 0x52, 0x7B, 0xD9, 0x41, 0xF2}},
     u"Audio recording (128 Kbps)", u"44 kHz stereo audio, 128 Kbps", 0, 0, 0, 44100, 2, 128},
};

// The codecs of the codec information, each an encoder the writer has and the ASF file carries;
// the system profiles use the last video codec (WMV2) and the first audio codec (WMA2).
struct VideoCodec {
  const char16_t* name;
  const GUID* subtype;
  DWORD fourcc;
};
// The position in this table is the codec index callers pass, so reordering the rows changes what
// an index means.
const VideoCodec kVideoCodecs[] = {
    {u"Windows Media Video 7", &WMMEDIASUBTYPE_WMV1, 0x31564D57u},
    {u"ISO MPEG-4 Video", &WMMEDIASUBTYPE_M4S2, 0x3253344Du},
    {u"MPEG-4 Video V2", &WMMEDIASUBTYPE_MP42, 0x3234504Du},
    {u"MPEG-4 Video V3", &WMMEDIASUBTYPE_MP43, 0x3334504Du},
    {u"Windows Media Video 8", &WMMEDIASUBTYPE_WMV2, 0x32564D57u},
};
// Index of the WMV2 row above; it has to move with that row if the table changes.
constexpr DWORD kSystemVideoCodec = 4;
struct AudioCodec {
  const char16_t* name;
  const GUID* subtype;
  WORD tag;
};
// Row 0 is what AudioType uses when no codec is given, so the first row also decides the built-in
// profiles' audio codec.
const AudioCodec kAudioCodecs[] = {
    {u"Windows Media Audio V2", &WMMEDIASUBTYPE_WMAudioV8, 0x0161},
    {u"Windows Media Audio V1", &WMMEDIASUBTYPE_WMAudioV2, 0x0160},
};

// Builds a complete video type from picture size and rate. The codec indexes the table unchecked,
// so callers must have it in range already; GetCodecFormat does this through GetCodecFormatCount.
CMediaType VideoType(int width, int height, int kbps, DWORD codec = kSystemVideoCodec) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(kVideoCodecs[codec].subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  mt.SetTemporalCompression(TRUE);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // Fields not assigned below, such as the image size, stay zero.
  std::memset(vih, 0, sizeof *vih);
  vih->rcSource.right = vih->rcTarget.right = width;
  vih->rcSource.bottom = vih->rcTarget.bottom = height;
  // The header wants bits a second: 250 kbps becomes 250000.
  vih->dwBitRate = static_cast<DWORD>(kbps) * 1000u;
  // The unit is 100 nanoseconds: 10000000 / 333667 gives about 29.97.
  vih->AvgTimePerFrame = 333667;  // 29.97 frames a second
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biCompression = kVideoCodecs[codec].fourcc;
  return mt;
}

// Audio counterpart of VideoType, with the same unchecked codec index; the default 0 is the WMA2
// row.
CMediaType AudioType(int sampleRate, int channels, int kbps, DWORD codec = 0) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(kAudioCodecs[codec].subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  std::memset(wf, 0, sizeof *wf);
  wf->wFormatTag = kAudioCodecs[codec].tag;
  wf->nChannels = static_cast<WORD>(channels);
  wf->nSamplesPerSec = static_cast<DWORD>(sampleRate);
  // Multiplying before dividing keeps the fraction: 20 kbps gives 20000 / 8 = 2500 bytes a second,
  // where 20 / 8 first would truncate to 2 and give 2000.
  wf->nAvgBytesPerSec = static_cast<DWORD>(kbps) * 1000u / 8u;
  wf->nBlockAlign = 1;
  wf->wBitsPerSample = 16;
  return mt;
}

// Turns a table row into a new profile, so a caller's edits never reach the table or another load.
// AddStream refuses number 0 and stores a clone, so each stream has to be set up completely before
// it is added.
ComPtr<CWMProfile> MakeSystemProfile(const SystemProfile& row) {
  auto profile = MakeComObject<CWMProfile>(row.version, row.id);
  profile->SetName(row.name);
  profile->SetDescription(row.description);
  // Numbers are dealt out in order of adding: with video, video is 1 and audio 2; in an audio-only
  // profile audio is 1.
  WORD number = 1;
  // Width 0 marks an audio-only row, which gets no video stream.
  if (row.width) {
    auto video = MakeComObject<CWMStreamConfig>(MEDIATYPE_Video);
    CMediaType mt = VideoType(row.width, row.height, row.videoKbps);
    video->SetMediaType(&mt);
    video->SetBitrate(static_cast<DWORD>(row.videoKbps) * 1000u);
    video->SetStreamNumber(number++);
    video->SetConnectionName(u"Video");
    profile->AddStream(video.Get());
  }
  auto audio = MakeComObject<CWMStreamConfig>(MEDIATYPE_Audio);
  CMediaType mt = AudioType(row.sampleRate, row.channels, row.audioKbps);
  audio->SetMediaType(&mt);
  audio->SetBitrate(static_cast<DWORD>(row.audioKbps) * 1000u);
  audio->SetStreamNumber(number);
  audio->SetConnectionName(u"Audio");
  profile->AddStream(audio.Get());
  return profile;
}

// Copies a name out: a null buffer asks for the length, terminator included.
template <class Count>
HRESULT CopyName(const std::u16string& name, WCHAR* buffer, Count* length) {
  // Checked first because the length is written on every path below, even when there is no buffer.
  if (!length) return E_POINTER;
  // Lengths count characters, not bytes: a three-letter name needs 4, and an empty one still needs
  // 1.
  const Count needed = static_cast<Count>(name.size() + 1);
  if (!buffer) {
    *length = needed;
    return S_OK;
  }
  // On input the length is the buffer's capacity. A short buffer is left untouched, and the caller
  // learns the size to retry with.
  if (*length < needed) {
    *length = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  // The extra character copies the terminator that c_str() guarantees.
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  *length = needed;
  return S_OK;
}

GUID NewProfileId() {
  // One counter for the whole process, atomic so that concurrent callers draw different values.
  // Its first value, 1, becomes the last byte of the first id; the 0xC000 field keeps these ids
  // apart from the table rows.
  static std::atomic<uint32_t> next{1};
  return GUID{0x5B9E0A10, 0xC000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0, 0, 0, static_cast<BYTE>(next.fetch_add(1))}};
}

}  // namespace

// ---- stream ----

CWMStreamConfig::CWMStreamConfig(const GUID& type) : m_streamType(type) {}

// Copies the state member by member. A field added to the class must be added here too, or it is
// lost whenever a profile adds or reconfigures a stream.
ComPtr<CWMStreamConfig> CWMStreamConfig::Clone() const {
  auto copy = MakeComObject<CWMStreamConfig>(m_streamType);
  copy->m_number = m_number;
  copy->m_name = m_name;
  copy->m_connection = m_connection;
  copy->m_bitrate = m_bitrate;
  copy->m_bufferWindow = m_bufferWindow;
  copy->m_type = m_type;
  copy->m_language = m_language;
  copy->m_transport = m_transport;
  copy->m_extensions = m_extensions;
  copy->m_maxKeyFrameSpacing = m_maxKeyFrameSpacing;
  copy->m_quality = m_quality;
  copy->m_vault = m_vault;
  return copy;
}

HRESULT CWMStreamConfig::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The video properties interface is offered on video streams alone. An audio stream answers as
  // if it did not implement it, and other interfaces go to the base class.
  if (riid == IID_IWMVideoMediaProps && m_streamType != MEDIATYPE_Video) {
    // COM expects the out pointer to be null when the query fails.
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CWMStreamConfig::GetStreamType(GUID* p) {
  if (!p) return E_POINTER;
  *p = m_streamType;
  return S_OK;
}
HRESULT CWMStreamConfig::GetStreamNumber(WORD* p) {
  if (!p) return E_POINTER;
  *p = m_number;
  return S_OK;
}
HRESULT CWMStreamConfig::SetStreamNumber(WORD n) {
  // Both ends are allowed: 1 and 63 pass, 0 and 64 do not. AddStream treats 0 as a stream without
  // a number.
  if (n < 1 || n > 63) return E_INVALIDARG;
  m_number = n;
  return S_OK;
}
HRESULT CWMStreamConfig::GetStreamName(WCHAR* buffer, WORD* length) { return CopyName(m_name, buffer, length); }
HRESULT CWMStreamConfig::SetStreamName(const WCHAR* name) {
  // The assignment below reads the string up to its terminator, so null has to be turned away
  // first. An empty name is accepted.
  if (!name) return E_POINTER;
  m_name = name;
  return S_OK;
}
HRESULT CWMStreamConfig::GetConnectionName(WCHAR* buffer, WORD* length) {
  return CopyName(m_connection, buffer, length);
}
HRESULT CWMStreamConfig::SetConnectionName(const WCHAR* name) {
  if (!name) return E_POINTER;
  m_connection = name;
  return S_OK;
}
HRESULT CWMStreamConfig::GetBitrate(DWORD* p) {
  if (!p) return E_POINTER;
  *p = m_bitrate;
  return S_OK;
}
HRESULT CWMStreamConfig::SetBitrate(DWORD bitrate) {
  m_bitrate = bitrate;
  return S_OK;
}
HRESULT CWMStreamConfig::GetBufferWindow(DWORD* p) {
  if (!p) return E_POINTER;
  *p = m_bufferWindow;
  return S_OK;
}
HRESULT CWMStreamConfig::SetBufferWindow(DWORD window) {
  m_bufferWindow = window;
  return S_OK;
}
// The media properties interface asks for the major type under this name; it is the type fixed at
// construction.
HRESULT CWMStreamConfig::GetType(GUID* p) { return GetStreamType(p); }

HRESULT CWMStreamConfig::GetTransportType(WMT_TRANSPORT_TYPE* p) {
  if (!p) return E_POINTER;
  *p = m_transport;
  return S_OK;
}
HRESULT CWMStreamConfig::SetTransportType(WMT_TRANSPORT_TYPE type) {
  if (type != WMT_Transport_Type_Unreliable && type != WMT_Transport_Type_Reliable) return E_INVALIDARG;
  m_transport = type;
  return S_OK;
}
HRESULT CWMStreamConfig::AddDataUnitExtension(GUID system, WORD dataSize, BYTE* info, DWORD infoSize) {
  // A null pointer is fine as long as the size is 0, which stores an extension without info bytes.
  if (infoSize != 0 && !info) return E_POINTER;
  // The info bytes are copied, so the caller may free its buffer after the call.
  m_extensions.push_back({system, dataSize, std::vector<BYTE>(info, info + infoSize)});
  return S_OK;
}
HRESULT CWMStreamConfig::GetDataUnitExtensionCount(WORD* p) {
  if (!p) return E_POINTER;
  *p = static_cast<WORD>(m_extensions.size());
  return S_OK;
}
// The system id and data size are filled in even when the info buffer is absent or short, so the
// sizing call already returns them.
HRESULT CWMStreamConfig::GetDataUnitExtension(WORD index, GUID* system, WORD* dataSize, BYTE* info, DWORD* infoSize) {
  if (!system || !dataSize || !infoSize) return E_POINTER;
  if (index >= m_extensions.size()) return E_INVALIDARG;
  const Extension& e = m_extensions[index];
  *system = e.system;
  *dataSize = e.dataSize;
  const DWORD needed = static_cast<DWORD>(e.info.size());
  if (!info) {
    *infoSize = needed;
    return S_OK;
  }
  // The size is the capacity in bytes on the way in and the exact length on the way out.
  if (*infoSize < needed) {
    *infoSize = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (needed) std::memcpy(info, e.info.data(), needed);
  *infoSize = needed;
  return S_OK;
}
HRESULT CWMStreamConfig::RemoveAllDataUnitExtensions() {
  m_extensions.clear();
  return S_OK;
}
HRESULT CWMStreamConfig::GetLanguage(WCHAR* buffer, WORD* length) { return CopyName(m_language, buffer, length); }
HRESULT CWMStreamConfig::SetLanguage(const WCHAR* language) {
  if (!language) return E_POINTER;
  m_language = language;
  return S_OK;
}

HRESULT CWMStreamConfig::GetMaxKeyFrameSpacing(LONGLONG* p) {
  if (!p) return E_POINTER;
  *p = m_maxKeyFrameSpacing;
  return S_OK;
}
HRESULT CWMStreamConfig::SetMaxKeyFrameSpacing(LONGLONG spacing) {
  // Zero is accepted; only negative spacing is refused.
  if (spacing < 0) return E_INVALIDARG;
  m_maxKeyFrameSpacing = spacing;
  return S_OK;
}
HRESULT CWMStreamConfig::GetQuality(DWORD* p) {
  if (!p) return E_POINTER;
  *p = m_quality;
  return S_OK;
}
HRESULT CWMStreamConfig::SetQuality(DWORD quality) {
  // The scale runs from 0 to 100, both included.
  if (quality > 100) return E_INVALIDARG;
  m_quality = quality;
  return S_OK;
}

// ---- property vault ----

namespace {

// The size a value of this type must have; 0: any (strings in whole characters).
DWORD FixedSize(WMT_ATTR_DATATYPE type) {
  // SetProperty compares a value's byte count with this result, and skips the comparison when it
  // is 0.
  switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL: return 4;
    case WMT_TYPE_QWORD: return 8;
    case WMT_TYPE_WORD: return 2;
    case WMT_TYPE_GUID: return 16;
    // Strings and binary data land here, as their length varies.
    default: return 0;
  }
}

// The rate-control properties take one type each.
bool TypeFits(std::u16string_view name, WMT_ATTR_DATATYPE type) {
  // Names are matched exactly, including case, so a differently spelled name falls through to the
  // general rule at the end.
  if (name == g_wszVBREnabled) return type == WMT_TYPE_BOOL;
  if (name == g_wszVBRQuality || name == g_wszVBRBitrateMax || name == g_wszVBRBufferWindowMax || name == g_wszNumPasses)
    return type == WMT_TYPE_DWORD;
  // Any other name takes any known type; this relies on WMT_TYPE_GUID being the highest value of
  // the enumeration.
  return type <= WMT_TYPE_GUID;
}

// The byte counterpart of CopyName, with no terminator added. The size pointer is not checked
// here, so callers must have refused null.
HRESULT CopyValue(const std::vector<BYTE>& value, BYTE* out, DWORD* size) {
  const DWORD needed = static_cast<DWORD>(value.size());
  if (!out) {
    *size = needed;
    return S_OK;
  }
  if (*size < needed) {
    *size = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  if (needed) std::memcpy(out, value.data(), needed);
  *size = needed;
  return S_OK;
}

}  // namespace

HRESULT CWMStreamConfig::GetPropertyCount(DWORD* p) {
  if (!p) return E_POINTER;
  *p = static_cast<DWORD>(m_vault.size());
  return S_OK;
}

// The type is reported along with the size, so one call without a buffer tells the caller how to
// read the value. Names compare exactly, and an unknown one leaves the outputs unwritten.
HRESULT CWMStreamConfig::GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) {
  if (!name || !type || !size) return E_POINTER;
  for (const Property& p : m_vault)
    if (p.name == name) {
      *type = p.type;
      return CopyValue(p.value, value, size);
    }
  return NS_E_UNSUPPORTED_PROPERTY;
}

// Replaces the property of that name or appends a new one, which keeps names unique in the vault.
// Everything is validated before the vault is touched, so a refused call changes nothing.
HRESULT CWMStreamConfig::SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) {
  if (!name || (size != 0 && !value)) return E_POINTER;
  const DWORD fixed = FixedSize(type);
  // Examples: a DWORD of 2 bytes fails the fixed size, a string of 3 bytes fails because a
  // character takes 2, and an empty name fails outright. A string of 0 bytes passes.
  if (!*name || !TypeFits(name, type) || (fixed != 0 && size != fixed) || (type == WMT_TYPE_STRING && size % 2 != 0))
    return E_INVALIDARG;
  // The vault owns its own copy of the value, not the caller's pointer.
  std::vector<BYTE> bytes(value, value + size);
  for (Property& p : m_vault)
    if (p.name == name) {
      // The type may change along with the value, and the entry keeps its place, so indexes stay
      // valid.
      p.type = type;
      p.value = std::move(bytes);
      return S_OK;
    }
  m_vault.push_back({name, type, std::move(bytes)});
  return S_OK;
}

// Reads name and value together. The two buffers are treated as a pair: nothing is copied to
// either unless both are present and large enough.
HRESULT CWMStreamConfig::GetPropertyByIndex(DWORD index, WCHAR* name, DWORD* nameLength, WMT_ATTR_DATATYPE* type,
                                            BYTE* value, DWORD* size) {
  if (!nameLength || !type || !size) return E_POINTER;
  if (index >= m_vault.size()) return E_INVALIDARG;
  const Property& p = m_vault[index];
  // Both lengths are given whenever either buffer is short or absent.
  const DWORD nameNeeded = static_cast<DWORD>(p.name.size() + 1), valueNeeded = static_cast<DWORD>(p.value.size());
  *type = p.type;
  if (!name || !value || *nameLength < nameNeeded || *size < valueNeeded) {
    // Leaving out both buffers is a size query and succeeds. Leaving out just one counts as a
    // short buffer, so the call fails, though both lengths are still set.
    const bool asked = !name && !value;
    *nameLength = nameNeeded;
    *size = valueNeeded;
    return asked ? S_OK : ASF_E_BUFFERTOOSMALL;
  }
  // Both capacities were checked above, so neither copy can run short from here on.
  std::memcpy(name, p.name.c_str(), nameNeeded * sizeof(WCHAR));
  *nameLength = nameNeeded;
  return CopyValue(p.value, value, size);
}

// Merges another vault into this one: same names are overwritten and other entries stay.
// Everything is read before anything is written, so a failed read leaves this vault as it was. A
// refusal by SetProperty stops the copying, with the earlier properties already stored.
HRESULT CWMStreamConfig::CopyPropertiesFrom(IWMPropertyVault* other) {
  if (!other) return E_POINTER;
  // Merging a vault into itself would change nothing.
  if (other == static_cast<IWMPropertyVault*>(this)) return S_OK;
  DWORD count = 0;
  HRESULT hr = other->GetPropertyCount(&count);
  if (FAILED(hr)) return hr;
  std::vector<Property> copied;
  for (DWORD i = 0; i < count; ++i) {
    DWORD nameLength = 0, size = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    // First pass with no buffers, to learn both lengths.
    if (FAILED(hr = other->GetPropertyByIndex(i, nullptr, &nameLength, &type, nullptr, &size))) return hr;
    std::u16string name(nameLength, u'\0');
    std::vector<BYTE> bytes(size);
    if (FAILED(hr = other->GetPropertyByIndex(i, name.data(), &nameLength, &type, bytes.data(), &size))) return hr;
    // The reported length counts the terminator: a name of 3 letters arrives in 4 characters and
    // is cut back to 3.
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    copied.push_back({std::move(name), type, std::move(bytes)});
  }
  for (Property& p : copied)
    if (FAILED(hr = SetProperty(p.name.c_str(), p.type, p.value.data(), static_cast<DWORD>(p.value.size())))) return hr;
  return S_OK;
}

// Empties the property vault alone; the stream's name, number, type and extensions stay.
HRESULT CWMStreamConfig::Clear() {
  m_vault.clear();
  return S_OK;
}

// Packs a media type into one caller-supplied block, the structure first and the format bytes
// right behind it. An 18-byte WAVEFORMATEX therefore needs sizeof(WM_MEDIA_TYPE) + 18 bytes.
HRESULT CWMStreamConfig::CopyOut(const CMediaType& type, WM_MEDIA_TYPE* pType, DWORD* pcbType) {
  if (!pcbType) return E_POINTER;
  const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + type.FormatLength());
  if (!pType) {
    *pcbType = needed;
    return S_OK;
  }
  if (*pcbType < needed) {
    *pcbType = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  const AM_MEDIA_TYPE& source = type;
  // A byte copy works because both structures share one layout. It also copies the source's
  // pointers, which the next lines must replace.
  std::memcpy(pType, &source, sizeof(WM_MEDIA_TYPE));
  // No reference is taken on the object, so its pointer must not be passed on.
  pType->pUnk = nullptr;
  // Points into the caller's own block, so the format needs no separate free. A caller that moves
  // the block must set this pointer again.
  pType->pbFormat = type.FormatLength() ? reinterpret_cast<BYTE*>(pType + 1) : nullptr;
  if (type.FormatLength()) std::memcpy(pType->pbFormat, type.Format(), type.FormatLength());
  *pcbType = needed;
  return S_OK;
}

HRESULT CWMStreamConfig::GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) { return CopyOut(m_type, pType, pcbType); }

HRESULT CWMStreamConfig::SetMediaType(WM_MEDIA_TYPE* pType) {
  if (!pType) return E_POINTER;
  // The major type is fixed when the stream is created; an audio type cannot be put on a video
  // stream.
  if (pType->majortype != m_streamType) return E_INVALIDARG;
  return m_type.Set(*pType);
}

// ---- profile ----

CWMProfile::CWMProfile(WMT_VERSION version, const GUID& id) : m_version(version), m_id(id) {}

HRESULT CWMProfile::GetVersion(WMT_VERSION* p) {
  if (!p) return E_POINTER;
  *p = m_version;
  return S_OK;
}
HRESULT CWMProfile::GetName(WCHAR* buffer, DWORD* length) { return CopyName(m_name, buffer, length); }
HRESULT CWMProfile::SetName(const WCHAR* name) {
  if (!name) return E_POINTER;
  m_name = name;
  return S_OK;
}
HRESULT CWMProfile::GetDescription(WCHAR* buffer, DWORD* length) { return CopyName(m_description, buffer, length); }
HRESULT CWMProfile::SetDescription(const WCHAR* text) {
  if (!text) return E_POINTER;
  m_description = text;
  return S_OK;
}
HRESULT CWMProfile::GetStreamCount(DWORD* p) {
  if (!p) return E_POINTER;
  *p = static_cast<DWORD>(m_streams.size());
  return S_OK;
}
// Hands out the stored stream itself, not a clone, so changes made through it show in the profile
// at once. The index is a position in the list, not a stream number.
HRESULT CWMProfile::GetStream(DWORD index, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (index >= m_streams.size()) return E_INVALIDARG;
  return m_streams[index]->QueryInterface(IID_IWMStreamConfig, reinterpret_cast<void**>(pp));
}
// Finds a stream by its own number, which need not follow its position.
HRESULT CWMProfile::GetStreamByNumber(WORD number, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  for (auto& stream : m_streams) {
    WORD n = 0;
    stream->GetStreamNumber(&n);
    if (n == number) return stream->QueryInterface(IID_IWMStreamConfig, reinterpret_cast<void**>(pp));
  }
  return E_INVALIDARG;
}
// Compares numbers, not pointers: the profile holds clones, so the object the caller once added is
// never the one stored. Any configuration carrying the number will do.
HRESULT CWMProfile::RemoveStream(IWMStreamConfig* config) {
  if (!config) return E_POINTER;
  WORD number = 0;
  config->GetStreamNumber(&number);
  return RemoveStreamByNumber(number);
}
HRESULT CWMProfile::RemoveStreamByNumber(WORD number) {
  auto it = std::find_if(m_streams.begin(), m_streams.end(), [&](const ComPtr<CWMStreamConfig>& s) {
    WORD n = 0;
    s->GetStreamNumber(&n);
    return n == number;
  });
  if (it == m_streams.end()) return E_INVALIDARG;
  // Later streams move down one index, while their stream numbers stay the same.
  m_streams.erase(it);
  return S_OK;
}
HRESULT CWMProfile::AddStream(IWMStreamConfig* config) {
  if (!config) return E_POINTER;
  // Only streams made by this model: the profile keeps its own copy of each.
  ComPtr<IWMMediaProps> props;
  if (FAILED(config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(props.GetAddressOf()))))
    return E_INVALIDARG;
  auto* ours = static_cast<CWMStreamConfig*>(config);
  WORD number = 0;
  ours->GetStreamNumber(&number);
  // Without a number the stream could not be found again by GetStreamByNumber or the removal
  // methods.
  if (number == 0) return E_INVALIDARG;
  // A second stream with the same number is refused, since lookups by number stop at the first
  // match.
  for (auto& stream : m_streams) {
    WORD n = 0;
    stream->GetStreamNumber(&n);
    if (n == number) return E_INVALIDARG;
  }
  // From here on the caller's object and the profile's are separate; later edits to the caller's
  // take effect through ReconfigStream.
  m_streams.push_back(ours->Clone());
  return S_OK;
}
// Replaces the stored stream that has the same number. The number is the key, so this cannot
// renumber a stream, and an unknown number is an error, not an addition.
HRESULT CWMProfile::ReconfigStream(IWMStreamConfig* config) {
  if (!config) return E_POINTER;
  WORD number = 0;
  config->GetStreamNumber(&number);
  for (auto& stream : m_streams) {
    WORD n = 0;
    stream->GetStreamNumber(&n);
    if (n == number) {
      // The clone takes the old one's position. Pointers obtained earlier from GetStream still
      // refer to the old object, which no longer belongs to the profile.
      stream = static_cast<CWMStreamConfig*>(config)->Clone();
      return S_OK;
    }
  }
  return E_INVALIDARG;
}
// Creates a stream without adding it: the caller configures it, gives it a number and passes it to
// AddStream.
HRESULT CWMProfile::CreateNewStream(REFGUID type, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (type != MEDIATYPE_Video && type != MEDIATYPE_Audio) return E_INVALIDARG;
  auto stream = MakeComObject<CWMStreamConfig>(type);
  return stream->QueryInterface(IID_IWMStreamConfig, reinterpret_cast<void**>(pp));
}
HRESULT CWMProfile::GetProfileID(GUID* p) {
  if (!p) return E_POINTER;
  *p = m_id;
  return S_OK;
}

HRESULT CWMProfile::GetStorageFormat(WMT_STORAGE_FORMAT* p) {
  if (!p) return E_POINTER;
  *p = m_storage;
  return S_OK;
}
HRESULT CWMProfile::SetStorageFormat(WMT_STORAGE_FORMAT format) {
  if (format != WMT_Storage_Format_MP3 && format != WMT_Storage_Format_V1) return E_INVALIDARG;
  m_storage = format;
  return S_OK;
}
HRESULT CWMProfile::GetBandwidthSharingCount(DWORD* p) {
  if (!p) return E_POINTER;
  *p = 0;
  return S_OK;
}
HRESULT CWMProfile::GetBandwidthSharing(DWORD, IWMBandwidthSharing** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  return E_INVALIDARG;  // the list is empty
}
// A profile holds no bandwidth sharing objects, so none passed in can be a member.
HRESULT CWMProfile::RemoveBandwidthSharing(IWMBandwidthSharing* p) { return p ? E_INVALIDARG : E_POINTER; }
HRESULT CWMProfile::AddBandwidthSharing(IWMBandwidthSharing* p) { return p ? E_NOTIMPL : E_POINTER; }
HRESULT CWMProfile::CreateNewBandwidthSharing(IWMBandwidthSharing** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  return E_NOTIMPL;
}
// Succeeds with a null result, so callers must test the pointer and not just the return code.
HRESULT CWMProfile::GetStreamPrioritization(IWMStreamPrioritization** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;  // none set
  return S_OK;
}
HRESULT CWMProfile::SetStreamPrioritization(IWMStreamPrioritization* p) { return p ? E_NOTIMPL : E_POINTER; }
// There is never a prioritization to remove, so this has nothing to undo.
HRESULT CWMProfile::RemoveStreamPrioritization() { return S_OK; }
HRESULT CWMProfile::CreateNewStreamPrioritization(IWMStreamPrioritization** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  return E_NOTIMPL;
}
// Estimates packets from the sum of the stream bitrates, rounding up twice: to whole bytes, then
// to whole packets. Streams of 320 and 64 kbps over 10000 ms make 480000 bytes and exactly 150
// packets; one millisecond more gives 480048 bytes and 151. No streams or no duration gives 0.
HRESULT CWMProfile::GetExpectedPacketCount(uint64_t msDuration, uint64_t* packets) {
  if (!packets) return E_POINTER;
  constexpr uint64_t kPacketBytes = 3200;  // the ASF writer's packets
  uint64_t bitsPerSecond = 0;
  for (const auto& stream : m_streams) bitsPerSecond += stream->Bitrate();
  // Milliseconds times bits a second, divided by 1000 and by 8; adding 7999 rounds up.
  const uint64_t bytes = (msDuration * bitsPerSecond + 7999) / 8000;
  *packets = (bytes + kPacketBytes - 1) / kPacketBytes;
  return S_OK;
}

// ---- manager ----

HRESULT WMCreateProfileManager(IWMProfileManager** pp) {
  if (!pp) return E_POINTER;
  auto manager = MakeComObject<CWMProfileManager>();
  // The local reference ends with this function; the one QueryInterface adds belongs to the
  // caller.
  return manager->QueryInterface(IID_IWMProfileManager, reinterpret_cast<void**>(pp));
}

// The profile starts without streams under a newly generated id, and the version is stored as
// given.
HRESULT CWMProfileManager::CreateEmptyProfile(WMT_VERSION version, IWMProfile** pp) {
  if (!pp) return E_POINTER;
  auto profile = MakeComObject<CWMProfile>(version, NewProfileId());
  return profile->QueryInterface(IID_IWMProfile, reinterpret_cast<void**>(pp));
}

// Searches by id across all versions, whatever version is currently selected on the manager.
HRESULT CWMProfileManager::LoadProfileByID(REFGUID id, IWMProfile** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  for (const SystemProfile& row : kSystemProfiles)
    if (row.id == id) return MakeSystemProfile(row)->QueryInterface(IID_IWMProfile, reinterpret_cast<void**>(pp));
  // Only this lookup reaches the recording defaults; counting and loading by index skip them.
  for (const SystemProfile& row : kRecordDefaultProfiles)
    if (row.id == id) return MakeSystemProfile(row)->QueryInterface(IID_IWMProfile, reinterpret_cast<void**>(pp));
  return NS_E_PROFILE_NOT_FOUND;
}

// The result is cleared before the text is checked, so a null text also leaves the caller with a
// null pointer.
HRESULT CWMProfileManager::LoadProfileByData(const WCHAR* text, IWMProfile** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  if (!text) return E_POINTER;
  return ProfileFromText(text, pp);
}

// The text is generated anew on each call. If the profile changes between the sizing call and the
// copying call, the length can change too.
HRESULT CWMProfileManager::SaveProfile(IWMProfile* profile, WCHAR* buffer, DWORD* length) {
  if (!profile || !length) return E_POINTER;
  return CopyName(ProfileToText(profile), buffer, length);
}

// Counts the rows of the selected version: 2 for version 7, 3 for version 8 and 2 for version 9.
// Valid indexes for LoadSystemProfile run below this count.
HRESULT CWMProfileManager::GetSystemProfileCount(DWORD* p) {
  if (!p) return E_POINTER;
  *p = static_cast<DWORD>(std::count_if(std::begin(kSystemProfiles), std::end(kSystemProfiles),
                                        [&](const SystemProfile& row) { return row.version == m_version; }));
  return S_OK;
}

HRESULT CWMProfileManager::LoadSystemProfile(DWORD index, IWMProfile** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  // Counts matching rows only, because the && below skips the increment for other versions. With
  // version 9 and index 1, five rows pass uncounted, the sixth raises the count to 1 and the
  // seventh matches.
  DWORD seen = 0;
  for (const SystemProfile& row : kSystemProfiles)
    if (row.version == m_version && seen++ == index)
      return MakeSystemProfile(row)->QueryInterface(IID_IWMProfile, reinterpret_cast<void**>(pp));
  return E_INVALIDARG;
}

HRESULT CWMProfileManager::GetSystemProfileVersion(WMT_VERSION* p) {
  if (!p) return E_POINTER;
  *p = m_version;
  return S_OK;
}

// Accepts just the versions the table has rows for. Changing the version changes what an index
// means to LoadSystemProfile, so indexes obtained earlier no longer apply.
HRESULT CWMProfileManager::SetSystemProfileVersion(WMT_VERSION version) {
  if (version != WMT_VER_7_0 && version != WMT_VER_8_0 && version != WMT_VER_9_0) return E_INVALIDARG;
  m_version = version;
  return S_OK;
}

// Codec information.

namespace {

// Sample rate in hertz and rate in thousands of bits a second, as AudioType takes them.
struct AudioFormat {
  int sampleRate, channels, kbps;
};
// The constant-rate formats the WMA2 encoder takes, best first.
constexpr AudioFormat kWmaFormats[] = {{48000, 2, 128}, {44100, 2, 128}, {44100, 2, 96}, {44100, 2, 64},
                                       {32000, 2, 48},  {22050, 2, 32},  {22050, 2, 20}, {22050, 1, 32}};
// Video: one format, its picture and rate set by the caller afterwards.
constexpr int kVideoWidth = 320, kVideoHeight = 240, kVideoKbps = 250;

// 0 video, 1 audio, -1 any other type.
int KindOf(REFGUID type) {
  // The result also indexes the per-kind settings m_vbr and m_passes, so 0 and 1 must keep their
  // meaning and -1 must be refused before any use as an index.
  if (type == MEDIATYPE_Video) return 0;
  if (type == MEDIATYPE_Audio) return 1;
  return -1;
}

DWORD CodecCount(int kind) {
  // Anything other than 0 gets the audio count, so callers have to rule out -1 first.
  return kind == 0 ? static_cast<DWORD>(std::size(kVideoCodecs)) : static_cast<DWORD>(std::size(kAudioCodecs));
}

}  // namespace

HRESULT CWMProfileManager::GetCodecInfoCount(REFGUID type, DWORD* count) {
  if (!count) return E_POINTER;
  const int kind = KindOf(type);
  if (kind < 0) return E_INVALIDARG;
  *count = CodecCount(kind);
  return S_OK;
}

// Also serves as the argument check for the format methods below. A video codec lists 1 format and
// an audio codec 8, or none while variable rate is switched on. That switch is kept per media
// type, so setting it through one video codec empties the list of them all.
HRESULT CWMProfileManager::GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) {
  if (!count) return E_POINTER;
  const int kind = KindOf(type);
  // The kind is tested first, so an unknown type never reaches CodecCount.
  if (kind < 0 || codec >= CodecCount(kind)) return E_INVALIDARG;
  // No codec here has a variable-rate mode.
  *count = m_vbr[kind] ? 0 : kind == 0 ? 1 : static_cast<DWORD>(std::size(kWmaFormats));
  return S_OK;
}

// Builds a new stream for one listed format. For example, audio codec 1 with format 5 gives a WMA1
// stream at 22050 Hz, stereo, 32 kbps. No stream number is set here; that is left to the caller.
HRESULT CWMProfileManager::GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  DWORD count = 0;
  HRESULT hr = GetCodecFormatCount(type, codec, &count);
  if (FAILED(hr)) return hr;
  // With this and the check in GetCodecFormatCount, both table indexes used below are in range.
  if (format >= count) return E_INVALIDARG;
  const int kind = KindOf(type);
  auto stream = MakeComObject<CWMStreamConfig>(type);
  CMediaType mt = kind == 0 ? VideoType(kVideoWidth, kVideoHeight, kVideoKbps, codec)
                            : AudioType(kWmaFormats[format].sampleRate, kWmaFormats[format].channels,
                                        kWmaFormats[format].kbps, codec);
  stream->SetMediaType(&mt);
  stream->SetBitrate(static_cast<DWORD>(kind == 0 ? kVideoKbps : kWmaFormats[format].kbps) * 1000u);
  return stream->QueryInterface(IID_IWMStreamConfig, reinterpret_cast<void**>(pp));
}

HRESULT CWMProfileManager::GetCodecName(REFGUID type, DWORD codec, WCHAR* name, DWORD* length) {
  const int kind = KindOf(type);
  // The table lookup below is unchecked, so the index is tested here.
  if (kind < 0 || codec >= CodecCount(kind)) return E_INVALIDARG;
  return CopyName(kind == 0 ? kVideoCodecs[codec].name : kAudioCodecs[codec].name, name, length);
}

// Returns a format's text and, if pp is given, the stream as well. A sizing call with a null text
// also creates the stream, so the caller then has a reference to release after each successful
// call.
HRESULT CWMProfileManager::GetCodecFormatDesc(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** pp,
                                              WCHAR* text, DWORD* length) {
  if (!length) return E_POINTER;
  DWORD count = 0;
  HRESULT hr = GetCodecFormatCount(type, codec, &count);
  if (FAILED(hr)) return hr;
  if (format >= count) return E_INVALIDARG;
  std::u16string description;
  if (KindOf(type) == 0) {
    // Spells out the fixed video width, height and rate, so it has to be changed together with
    // those constants.
    description = u"320 x 240, 250 Kbps";
  } else {
    const AudioFormat& f = kWmaFormats[format];
    char narrow[64];
    // Integer division cuts the rate to whole kHz: format 6 at 22050 Hz reads "20 kbps, 22 kHz,
    // stereo CBR".
    std::snprintf(narrow, sizeof narrow, "%d kbps, %d kHz, %s CBR", f.kbps, f.sampleRate / 1000,
                  f.channels == 2 ? "stereo" : "mono");
    // The text is plain ASCII, so widening one character at a time is enough.
    for (const char* c = narrow; *c; ++c) description.push_back(static_cast<char16_t>(*c));
  }
  if (pp && FAILED(hr = GetCodecFormat(type, codec, format, pp))) return hr;
  hr = CopyName(description, text, length);
  // A failed call must not leave the caller holding a stream, so the one just made is released and
  // the pointer cleared.
  if (FAILED(hr) && pp && *pp) {
    (*pp)->Release();
    *pp = nullptr;
  }
  return hr;
}

namespace {

// A 32-bit property value out, in the vault's way.
HRESULT AnswerDword(DWORD value, WMT_ATTR_DATATYPE type, WMT_ATTR_DATATYPE* outType, BYTE* out, DWORD* size) {
  *outType = type;
  // BOOL and DWORD are both 4 bytes, so one routine serves both; the caller names the type to
  // report.
  std::vector<BYTE> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return CopyValue(bytes, out, size);
}

}  // namespace

// Answers from constants after the usual index check. While variable rate is switched on the
// format count is 0, so every format index is refused here.
HRESULT CWMProfileManager::GetCodecFormatProp(REFGUID type, DWORD codec, DWORD format, const WCHAR* name,
                                              WMT_ATTR_DATATYPE* dataType, BYTE* value, DWORD* size) {
  if (!name || !dataType || !size) return E_POINTER;
  DWORD count = 0;
  HRESULT hr = GetCodecFormatCount(type, codec, &count);
  if (FAILED(hr)) return hr;
  if (format >= count) return E_INVALIDARG;
  // Every format listed is a constant-rate one in a single pass.
  std::u16string_view property(name);
  if (property == g_wszVBREnabled) return AnswerDword(FALSE, WMT_TYPE_BOOL, dataType, value, size);
  if (property == g_wszNumPasses) return AnswerDword(1, WMT_TYPE_DWORD, dataType, value, size);
  return NS_E_UNSUPPORTED_PROPERTY;
}

HRESULT CWMProfileManager::GetCodecProp(REFGUID type, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE* dataType,
                                        BYTE* value, DWORD* size) {
  if (!name || !dataType || !size) return E_POINTER;
  // The type is tested before the codec, as CodecCount would take an unknown type for audio.
  if (KindOf(type) < 0 || codec >= CodecCount(KindOf(type))) return E_INVALIDARG;
  // Neither encoder has a variable-rate mode of its own.
  if (std::u16string_view(name) == g_wszIsVBRSupported) return AnswerDword(FALSE, WMT_TYPE_BOOL, dataType, value, size);
  return NS_E_UNSUPPORTED_PROPERTY;
}

// Stores a setting for a whole media type; the codec is checked for range but does not select a
// separate slot. Name, type and size must all match, or the call fails with nothing changed.
HRESULT CWMProfileManager::SetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name,
                                                      WMT_ATTR_DATATYPE dataType, const BYTE* value, DWORD size) {
  if (!name || !value) return E_POINTER;
  const int kind = KindOf(type);
  if (kind < 0 || codec >= CodecCount(kind)) return E_INVALIDARG;
  std::u16string_view setting(name);
  if (setting == g_wszVBREnabled && dataType == WMT_TYPE_BOOL && size == sizeof(BOOL)) {
    // Copied as bytes because the caller's pointer need not be aligned for a BOOL. Any nonzero
    // value switches variable rate on, and GetCodecFormatCount then reports 0.
    std::memcpy(&m_vbr[kind], value, sizeof(BOOL));
    return S_OK;
  }
  if (setting == g_wszNumPasses && dataType == WMT_TYPE_DWORD && size == sizeof(DWORD)) {
    DWORD passes = 0;
    std::memcpy(&passes, value, sizeof passes);
    // One or two passes are accepted; the check uses a local copy, so a refused value leaves the
    // stored one alone.
    if (passes < 1 || passes > 2) return E_INVALIDARG;
    m_passes[kind] = passes;
    return S_OK;
  }
  return E_INVALIDARG;
}

// Reads back what SetCodecEnumerationSetting stored, with the usual sizing call. An unknown name
// is an invalid argument here, not an unsupported property as in GetCodecProp.
HRESULT CWMProfileManager::GetCodecEnumerationSetting(REFGUID type, DWORD codec, const WCHAR* name,
                                                      WMT_ATTR_DATATYPE* dataType, BYTE* value, DWORD* size) {
  if (!name || !dataType || !size) return E_POINTER;
  const int kind = KindOf(type);
  if (kind < 0 || codec >= CodecCount(kind)) return E_INVALIDARG;
  std::u16string_view setting(name);
  const bool vbr = setting == g_wszVBREnabled;
  if (!vbr && setting != g_wszNumPasses) return E_INVALIDARG;
  *dataType = vbr ? WMT_TYPE_BOOL : WMT_TYPE_DWORD;
  const DWORD needed = vbr ? sizeof(BOOL) : sizeof(DWORD);
  if (!value) {
    *size = needed;
    return S_OK;
  }
  if (*size < needed) {
    *size = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  // The casts give both branches of the conditional one pointer type, whichever setting is chosen.
  std::memcpy(value, vbr ? static_cast<const void*>(&m_vbr[kind]) : static_cast<const void*>(&m_passes[kind]), needed);
  *size = needed;
  return S_OK;
}
