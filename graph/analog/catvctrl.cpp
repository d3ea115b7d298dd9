/*
 * Sets up and drives an analog capture card on top of CATVBaseGraph: it identifies the card, opens
 * its device API, wires the preview chain and takes it all down again. Initialisation fixes the
 * card model id, and many later branches select on it. Preview hands one output pin from filter to
 * filter until a renderer takes it, and records the graph mode only once the chain stands. Tuning
 * and input calls wrap the base class's version between holding and releasing the picture in the
 * pause-video filter. On some cards they also stop the graph around the change and then restore
 * its state.
 */
#include "graph/analog/catvctrl.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graph/analog/card_models.h"
#include "graph/core/graph_log.h"
#include "graph/core/video_device.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/tessera.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// ---- card identification ----

int TesseraIdentification(const char* name, const char* path, int* cardModelId, GUID* deviceApiClass) {
  // Resolved once, on the first call, and kept: a failed load is remembered as null and not tried
  // again. The module handle is not closed, so the function pointer stays valid. A non-empty
  // environment variable replaces the default module name.
  static ZELK_GetTesseraExFn exported = [] {
    const char* module = std::getenv("CORVEXA_TESSERA_MODULE");
    void* handle = ::dlopen(module && *module ? module : "Tessera.so", RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<ZELK_GetTesseraExFn>(::dlsym(handle, kTesseraExport)) : nullptr;
  }();
  // 0 means the card is not known, and the caller's model id and class are left as they were.
  if (!exported) return 0;
  return exported(name, path, nullptr, cardModelId, deviceApiClass, nullptr);
}

// Null means that no replacement is set. It is atomic, so a set on one thread does not tear a read
// on another.
std::atomic<CardIdentification> g_identification{nullptr};

// Copies a zero-terminated 8-bit string of at most `chars` characters into a UTF-16 field of
// `chars` characters, terminator included.
void WidenField(const BYTE* from, BYTE* to, size_t chars) {
  // The source field may be full and have no terminator, so the length search stops at `chars`.
  const char* text = reinterpret_cast<const char*>(from);
  size_t length = ::strnlen(text, chars);
  std::u16string wide = Utf8ToUtf16(std::string_view(text, length));
  // Room is kept for the terminator: 128 characters in a field of 128 are cut to 127.
  if (wide.size() > chars - 1) wide.resize(chars - 1);
  // Clearing the whole field first supplies the terminator and leaves no old data behind the text.
  std::memset(to, 0, chars * sizeof(WCHAR));
  std::memcpy(to, wide.data(), wide.size() * sizeof(WCHAR));
}

}  // namespace

// Passing null brings the built-in Tessera lookup back.
void SetCardIdentification(CardIdentification identification) { g_identification = identification; }

CardIdentification GetCardIdentification() {
  // One load serves both the test and the result, so a change in between cannot make this return
  // null.
  CardIdentification set = g_identification.load();
  return set ? set : &TesseraIdentification;
}

// The kind and the output path are carried over for every code, but the part only for codes from 0
// to lastCode; beyond that it stays zero. RecordModeA passes 10 and TimeshiftModeA 9, so kind 10
// reaches time-shift with an empty part.
RecordFormatParams WidenRecordFormatParams(const RecordFormatParamsA& narrow, LONG lastCode) {
  RecordFormatParams wide{};
  wide.kind = narrow.kind;
  const LONG code = narrow.kind;
  if (code >= 0 && code <= lastCode) {
    // Counts are in 4-byte integers, which have the same layout in both structures: 13 of them are
    // 52 bytes.
    auto ints = [&](size_t count) { std::memcpy(wide.part.bytes, narrow.part.bytes, count * 4); };
    switch (code) {
      case 0: case 1: case 2: case 3: case 4:
        ints(13);
        break;
      case 5:
        ints(11);
        // The 11 integers end at byte 44 in both layouts. The first string then takes 128 bytes in
        // the narrow one and 256 in the wide one, so the second starts at 172 and at 300.
        WidenField(narrow.part.bytes + 44, wide.part.bytes + 44, 128);
        WidenField(narrow.part.bytes + 172, wide.part.bytes + 300, 128);
        break;
      case 6:
        ints(3);
        break;
      case 7:
        ints(7);
        // The string follows 7 integers, at byte 28 on both sides.
        WidenField(narrow.part.bytes + 28, wide.part.bytes + 28, 128);
        break;
      case 8:
        ints(4);
        break;
      case 9:
        ints(21);
        break;
      case 10:
        ints(1);
        break;
      default:
        break;
    }
  }
  WidenField(reinterpret_cast<const BYTE*>(narrow.outputPath), reinterpret_cast<BYTE*>(wide.outputPath), 260);
  return wide;
}

// The code is compared as a whole, not bit by bit: 12 matches neither 4 nor 8 and gives 720 by
// full height, like any unlisted code. Code 4 gives 352 x 240 for NTSC and 352 x 288 otherwise.
SIZE PreviewOverrideSize(LONG sizeCode, BOOL ntsc) {
  const LONG full = ntsc ? 480 : 576;
  const LONG half = ntsc ? 240 : 288;
  switch (sizeCode) {
    case 1: return ntsc ? SIZE{160, 120} : SIZE{176, 144};
    case 2: return ntsc ? SIZE{320, 240} : SIZE{384, 288};
    case 4: return {352, half};
    case 8: return {352, full};
    case 16: return {480, full};
    case 32: return {ntsc ? 640 : 704, full};
    default: return {720, full};
  }
}

CATVCtrl::CATVCtrl() = default;

CATVCtrl::~CATVCtrl() {
  m_pPreviewSizeOverride.reset();
  // During destruction, virtual calls made from here resolve to this class's versions, so the
  // close steps below still run in full.
  UnInitialize();
  m_spUYVYConverter.Reset();
}

// ---- initialisation and close ----

HRESULT CATVCtrl::InitializeCommon(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                                   const char* deviceName, const char* devicePath, bool strict) {
  // `strict` decides which failures end the call. Both ways stop when the device API cannot be
  // created or its HWInitEx fails. Only the strict way also stops on an unknown card, a failed
  // base initialisation or a missing device interface; the lenient way goes on.
  LogMessage(1, strict ? "[ATV][InitializeEx2][ENTRY]" : "[ATV][InitializeEx][ENTRY]");
  // The lenient way starts from the default class, so a card that is not identified still gets a
  // device API. The strict way has no such fallback, since it leaves before the class is used.
  GUID clsid = strict ? GUID{} : CLSID_DefaultDeviceAPI;
  // Seeded with the present id, so an identification that writes nothing keeps it.
  int cardId = m_nCardModelId;
  const char* name = deviceName ? deviceName : "";
  const char* path = devicePath ? devicePath : "";
  const int known = GetCardIdentification()(name, path, &cardId, &clsid);
  m_nCardModelId = cardId;
  if (strict && !known) {
    LogMessage(0, "[ATV][InitializeEx2] ZELK_GetTesseraEx failure!");
    return E_FAIL;
  }
  // A repeated initialisation lets go of the earlier device API before creating the next.
  m_spDeviceAPI.Reset();
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceAPI,
                                reinterpret_cast<void**>(&m_spDeviceAPI));
  if (FAILED(hr)) {
    LogMessage(0, strict ? "[ATV][InitializeEx2][ERROR]: DeviceAPI CoCreateInstance fail, 0x%X"
                         : "[ATV][InitializeEx][ERROR]: DeviceAPI CoCreateInstance fail, 0x%X",
               hr);
    return hr;
  }
  // This precedes HWInitEx, which is given the stored m_szDevicePath and not the argument.
  hr = BaseInitializeEx(capture, crossbar, tvAudio, tuner, deviceName, devicePath);
  if (strict && FAILED(hr)) {
    LogMessage(0, "[ATV][InitializeEx2] CATVBaseGraph::InitializeEx failure!");
    return hr;
  }
  hr = m_spDeviceAPI->HWInitEx(m_szDevicePath, capture, crossbar, tvAudio, tuner, nullptr);
  if (FAILED(hr)) {
    if (strict) {
      LogMessage(0, "[ATV][InitializeEx2] DeviceAPI HWInitEx failure!");
      return hr;
    }
    // The lenient way replaces the device's own error code with E_FAIL.
    return E_FAIL;
  }
  hr = m_spDeviceAPI->QueryInterface(IID_IAnalogDeviceControl, reinterpret_cast<void**>(&m_spDeviceCtrl));
  if (strict && FAILED(hr)) {
    LogMessage(0, "[ATV][InitializeEx2] DeviceAPI QueryInterface fail, 0x%X", hr);
    return hr;
  }
  hr = m_spDeviceAPI->QueryInterface(IID_IFreqScanAPI, reinterpret_cast<void**>(&m_spFreqScanAPI));
  if (strict) {
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][InitializeEx2][QueryInterface] IID_IFreqScanAPI failure!");
      return hr;
    }
    // Arms the one-time power saving detour in Run. For other cards the strict way leaves the flag
    // untouched, while the lenient way clears it.
    if (m_nCardModelId == 118) m_bPowerSavingRunPending = 1;
    LogMessage(1, "[ATV][InitializeEx2][END]");
    return S_OK;
  }
  // Only the lenient way puts the tuner into a starting state. The results are ignored, so a tuner
  // that refuses does not fail the initialisation.
  SetTunerMode(1);
  if (!IsCard(m_nCardModelId, {118, 148, 153, 159, 166, 602})) SetTunerChannel(4);
  m_bPowerSavingRunPending = m_nCardModelId == 118 ? 1 : 0;
  return S_OK;
}

HRESULT CATVCtrl::Initialize(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                             const char* deviceName) {
  // No path: an empty one is stored and handed on.
  return InitializeEx(capture, crossbar, tvAudio, tuner, deviceName, "");
}

HRESULT CATVCtrl::InitializeEx(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                               const char* deviceName, const char* devicePath) {
  return InitializeCommon(capture, crossbar, tvAudio, tuner, deviceName, devicePath, false);
}

HRESULT CATVCtrl::InitializeEx2(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                                const char* deviceName, const char* devicePath) {
  return InitializeCommon(capture, crossbar, tvAudio, tuner, deviceName, devicePath, true);
}

HRESULT CATVCtrl::UnInitialize() {
  m_spUYVYConverter.Reset();
  // Done before CloseVideo, while the graph and the device API are still there. A failure is
  // logged and closing goes on.
  if (IsCard(m_nCardModelId, {153, 166, 602}) && FAILED(SetTunerMode(1)))
    LogMessage(1, "[CATVCtrl][UnInitialize][ERROR]: UnInitialize, SetTunerMode fail");
  CloseVideo();
  BaseUnInitialize();
  return S_OK;
}

HRESULT CATVCtrl::CloseVideo() {
  LogMessage(1, "[ATV][CloseVideo][ENTRY]");
  // The key is removed only when a time-shift graph is being closed. A parent key that cannot be
  // opened just skips the step.
  if (m_nGraphMode == kAnalogModeTimeshift) {
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, KEY_ALL_ACCESS, &software) == ERROR_SUCCESS) {
      HKEY maker = nullptr;
      if (RegOpenKeyExW(software, u"Corvexa", 0, KEY_ALL_ACCESS, &maker) == ERROR_SUCCESS) {
        RegDeleteKeyW(maker, u"VE");
        RegCloseKey(maker);
      }
      RegCloseKey(software);
    }
  }
  // Counterpart of AddGraphToRot in RebuildFilterNames, under the same log level.
  if (ReadLogLevel() >= 2) RemoveGraphFromRot();
  if (m_spDeviceAPI) {
    // The device hears of the close while its filters are still in the graph. The interface is
    // optional.
    ComPtr<IDeviceCloseNotice> notice;
    if (SUCCEEDED(m_spDeviceAPI->QueryInterface(IID_IDeviceCloseNotice, reinterpret_cast<void**>(&notice))) && notice)
      notice->NotifyClose(0);
  }
  // The playback object takes its graph down first, so the sink's release can delete the buffer.
  ReleaseTimeshiftPlayback();
  m_bTimeshiftPaused = 0;
  BaseCloseVideo();
  if (m_pGraphBuilder) {
    // Every filter goes, the host's own ones too; the enumeration restarts after each removal.
    for (;;) {
      // Removing a filter puts a live enumerator out of step with the graph, so each round asks
      // for a new one and takes only its first filter.
      ComPtr<IEnumFilters> filters;
      if (FAILED(m_pGraphBuilder->EnumFilters(&filters)) || !filters) break;
      ComPtr<IBaseFilter> filter;
      ULONG fetched = 0;
      if (filters->Next(1, &filter, &fetched) != S_OK || !filter) break;
      FILTER_INFO info{};
      if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
        // QueryFilterInfo hands out a counted reference to the graph; kept, it would hold the
        // graph alive.
        if (info.pGraph) info.pGraph->Release();
        std::string name = Utf16ToUtf8(info.achName);
        if (name.size() > 127) name.resize(127);
        LogMessage(1, "[ATV][CloseVideo][DEBUG]: Remove filter name %s", name.c_str());
      }
      // A filter that cannot be removed would come first again in the next round, so the loop ends
      // here and does not spin.
      if (FAILED(m_pGraphBuilder->RemoveFilter(filter.Get()))) break;
    }
  }
  ReleaseCaptureGraph();
  return S_OK;
}

HRESULT CATVCtrl::RecordModeA(LONG a, LONG b, LONG c, LONG d, LONG e, RecordFormatParamsA params, LONG f) {
  return RecordMode(a, b, c, d, e, WidenRecordFormatParams(params, 10), f);
}

HRESULT CATVCtrl::TimeshiftModeA(LONG a, LONG b, LONG c, LONG d, RecordFormatParamsA params, LONG e, LONG f, LONG g,
                                 LONG h) {
  return TimeshiftMode(a, b, c, d, WidenRecordFormatParams(params, 9), e, f, g, h);
}

HRESULT CATVCtrl::ReservedMode(LONG, LONG, LONG, LONG, LONG) { return E_NOTIMPL; }

// ---- preview ----

SIZE CATVCtrl::PreviewCaptureSize(LONG source, BOOL ntsc) const {
  // The rules run from weakest to strongest: full size, then the override, then the radio size,
  // then the cards fixed at full size. On card 148 an override code of 4 therefore still ends as
  // 720 by full height.
  const LONG full = ntsc ? 480 : 576;
  SIZE size{720, full};
  if (m_bPreviewSizeOverride && m_pPreviewSizeOverride) {
    // 76 is 64 + 8 + 4, so on card 145 codes 4 and 8 take effect, while 1, 2, 16 and 32 have no
    // bit in common with it and leave the full size.
    const LONG code = m_pPreviewSizeOverride->sizeCode;
    // Card 145's preview support mask is 76; other cards take every listed code. Their capture-pin
    // support question (IsCapturePinSupportFormat) is not asked: its NTSC size mask 0x67 has no
    // bit 16, so it would refuse the 480 x 480 override that a preview must capture at.
    const bool supported = m_nCardModelId != 145 || (code & 76) != 0;
    if (supported) size = PreviewOverrideSize(code, ntsc);
  }
  if (source == kInputSourceFmRadio && !IsCard(m_nCardModelId, {110, 145, 148, 153, 159, 164, 166, 602}))
    size = {352, ntsc ? 240 : 288};
  // Last, so that neither the override nor the radio size can shrink these cards' capture.
  if (IsCard(m_nCardModelId, {148, 153, 159, 164, 602})) size = {720, full};
  return size;
}

namespace {

// The first output pin whose category property is `pinCategory`; E_FAIL when none is.
HRESULT OutputPinOfCategory(IBaseFilter* filter, REFGUID pinCategory, IPin** found) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr) || !pins) return FAILED(hr) ? hr : E_FAIL;
  ComPtr<IPin> pin;
  // The fetched count may be null because one pin at a time is asked for.
  while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    ComPtr<IKsPropertySet> properties;
    // A pin without the property set is passed over, not treated as an error.
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties))) && properties) {
      GUID category{};
      DWORD returned = 0;
      // The returned size is checked so that a partly written category is not compared.
      if (SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                                    &returned)) &&
          returned >= sizeof category && category == pinCategory)
        return pin.CopyTo(found);
    }
    // Releases this pin before the next round writes into the same pointer.
    pin.Reset();
  }
  return E_FAIL;
}

// Owns a media type handed out by a pin, so that the early returns and each turn of the capability
// loop free both the structure and its format block.
struct MediaTypeHolder {
  AM_MEDIA_TYPE* type = nullptr;
  ~MediaTypeHolder() {
    if (type) DeleteMediaType(type);
  }
};

// Guards the casts to VIDEOINFOHEADER: the format must be of that kind, be present and be long
// enough.
bool IsVideoInfo(const AM_MEDIA_TYPE* type) {
  return type && type->formattype == FORMAT_VideoInfo && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER);
}

}  // namespace

// Sets the size by picking one of the pin's own capabilities and not by altering the current
// format. Success is returned only when SetFormat accepted the type; a size that is not offered
// gives E_FAIL.
HRESULT CATVCtrl::SetQ830VideoBuffer(IBaseFilter* filter, GUID pinCategory, GUID subtype, LONG width, LONG height) {
  LogMessage(1, "[ATV][SetQ830VideoBuffer][ENTRY]: Width : %d, Height: %d", width, height);
  if (!filter) return E_POINTER;
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  ComPtr<IPin> pin;
  HRESULT hr = OutputPinOfCategory(filter, pinCategory, &pin);
  if (FAILED(hr)) return hr;
  ComPtr<IAMStreamConfig> config;
  hr = pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
  if (FAILED(hr) || !config) return FAILED(hr) ? hr : E_NOINTERFACE;
  // Read only to see that the pin now carries a video format; the type set later comes from the
  // capability.
  MediaTypeHolder current;
  hr = config->GetFormat(&current.type);
  if (FAILED(hr)) return hr;
  // Nothing set is never an answer of success: the chains would go on believing the size.
  if (!IsVideoInfo(current.type)) return E_FAIL;
  int32_t count = 0, capsSize = 0;
  hr = config->GetNumberOfCapabilities(&count, &capsSize);
  if (FAILED(hr)) return hr;
  // A pin whose capability records are shorter than the video one cannot be read as video.
  if (capsSize < static_cast<int32_t>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) return E_FAIL;
  // Sized by what the pin reports, because GetStreamCaps writes a whole record of the pin's size,
  // which may be longer than the video structure.
  std::vector<BYTE> caps(static_cast<size_t>(capsSize));
  for (int32_t index = 0; index < count; ++index) {
    MediaTypeHolder offered;
    hr = config->GetStreamCaps(index, &offered.type, caps.data());
    if (FAILED(hr)) return hr;
    // S_FALSE is a success code that comes without a usable entry, so it is refused separately.
    if (hr != S_OK || !offered.type) return E_FAIL;
    VIDEO_STREAM_CONFIG_CAPS video;
    // Copied out, since the byte buffer is not a structure object of this type.
    std::memcpy(&video, caps.data(), sizeof video);
    // Only the minimum output size is compared, and it must match exactly; a range that merely
    // contains the size does not count.
    if (video.MinOutputSize.cx != width || video.MinOutputSize.cy != height) continue;
    // The first capability of the size decides: of another kind, the size is not this card's
    // in the subtype asked for.
    if (!IsVideoInfo(offered.type) || offered.type->subtype != subtype) return E_FAIL;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(offered.type->pbFormat);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    // Packed 4:2:2 rows of whole 32-bit words.
    const DWORD bytes = static_cast<DWORD>((static_cast<int64_t>(width) + 3) / 4 * 4 * height * 2);
    // For 720 x 480 this is 720 * 480 * 2 = 691200 bytes. A width of 722 is counted as 724, giving
    // 695040.
    info->bmiHeader.biSizeImage = bytes;
    offered.type->lSampleSize = bytes;
    return config->SetFormat(offered.type);
  }
  return E_FAIL;  // no capability of that size
}

HRESULT CATVCtrl::SetCaptureFormat(SIZE size, bool* uyvy, const char* mode) {
  *uyvy = false;
  // Card 502 is asked for YUY2 only and has no UYVY fallback, so `uyvy` stays false for it.
  if (m_nCardModelId == 502)
    return SetQ830VideoBuffer(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, size.cx, size.cy);
  // YUY2 is preferred because it needs no converter. `uyvy` becomes true only when the second try
  // was accepted, which tells the caller to insert one.
  HRESULT hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_YUY2, size.cx, size.cy);
  if (FAILED(hr)) {
    LogMessage(1, "[ATV][%s][ERROR]: SetVideoBuffer to YUY2 fail, 0x%X , try UYVY", mode, hr);
    hr = SetPinFormatByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, MEDIASUBTYPE_UYVY, size.cx, size.cy);
    *uyvy = SUCCEEDED(hr);
  }
  return hr;
}

// The video order is capture pin, UYVY converter if needed, pause video, noise reduction,
// enhancement, plug-in, snapshot, renderer. `pin` is the loose end of the chain throughout, so
// moving a step changes what the following filters receive.
HRESULT CATVCtrl::PreviewMode(LONG source, LONG chain, LONG ntsc, LONG directSound) {
  LogMessage(1, "[ATV][PreviewMode][ENTRY]: NTSC: %s", ntsc ? "Yes" : "No");
  LogMessage(1, "[ATV][PreviewMode][ENTRY]: DirectSound: %s", directSound ? "Yes" : "No");
  // Card 124 has its present decoder standard written back before the graph is built; if it cannot
  // be read, nothing is written.
  if (m_nCardModelId == 124) {
    LONG standard = 0;
    if (SUCCEEDED(GetDecoderTVFormat(&standard))) SetDecoderTVFormat(standard);
  }
  // Compares with the previous source, so it must come before m_nInputSource is overwritten. It
  // takes the tuner out of radio use when the new source is another one.
  if (m_nInputSource == kInputSourceFmRadio && source != kInputSourceFmRadio) {
    SetTunerMode(1);
    SetInputSource(source, 1);
  }
  m_nInputSource = source;
  m_bNTSC = ntsc;
  m_bDirectSound = directSound;
  InitialDeviceBaseGraph();
  // The capture filter and the builder are used without further checks from here on.
  if (!m_spCaptureFilter || !m_spCaptureBuilder) return E_POINTER;

  const SIZE size = PreviewCaptureSize(source, ntsc);
  bool uyvy = false;
  HRESULT hr = SetCaptureFormat(size, &uyvy, "PreviewMode");
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][PreviewMode][ERROR]: SetVideoBuffer fail, 0x%X", hr);
    // Radio goes on after a refused picture format, since its video only ends in a null renderer.
    // Card 502 gets no such allowance.
    if (m_nCardModelId == 502 || source != kInputSourceFmRadio) return hr;
  }
  m_bUYVYCapture = uyvy;
  // The result is ignored: a pin that refuses the rate still previews at its own.
  SetPinFrameRateByCategory(m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, ntsc ? 29.97 : 25.0);

  ComPtr<IPin> pin;
  // TRUE asks for an unconnected pin, so one already in use is not returned.
  hr = m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                   TRUE, 0, &pin);
  if (FAILED(hr) || !pin) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[ATV][PreviewMode][ERROR]: Find video capture capture pin fail, 0x%X", hr);
    return hr;
  }

  if (source == kInputSourceFmRadio) {
    // Radio shows no picture, so the capture pin is closed off here and the whole filter chain is
    // skipped.
    hr = ConnectNULLRender(pin.Get());
  } else {
    if (uyvy) {
      // The converter moves `pin` on to its own output, so the steps after it see YUY2.
      hr = InsertUYVYConverter(pin, "PreviewMode");
      if (FAILED(hr)) return hr;
    }
    ComPtr<IPin> next;
    hr = ConnectPauseVideo(pin.Get(), &next);
    if (FAILED(hr)) {
      LogMessage(0, "[ATV][PreviewMode][ERROR]: Connect pause video filter fail, 0x%X", hr);
      return hr;
    }
    pin = next;
    // Moves `pin` on only when the filter was inserted and gave an output; otherwise the chain
    // goes round it from the old pin. The result is returned so that the caller decides: noise
    // reduction and snapshot failures end the preview, enhancement and plug-in failures are only
    // logged.
    auto optional = [&](HRESULT (CATVBaseGraph::*insert)(IPin*, IPin**), const char* failure) {
      ComPtr<IPin> out;
      HRESULT result = (this->*insert)(pin.Get(), &out);
      if (SUCCEEDED(result) && out)
        pin = out;
      else
        LogMessage(0, failure, result);
      return result;
    };
    if (chain != 1 && source == kInputSourceTuner) {
      hr = optional(&CATVBaseGraph::ConnectNoiseReduction,
                    "[ATV][PreviewMode][ERROR]: Connect noise reduction filter fail, 0x%X");
      if (FAILED(hr)) return hr;
    }
    optional(&CATVBaseGraph::ConnectVideoEnhancement,
             "[ATV][PreviewMode][ERROR]: Connect Video Enhancement filter fail, 0x%X");
    optional(&CATVBaseGraph::ConnectPlugIn, "[ATV][PreviewMode][ERROR]: Connect ZelkPlugIn filter fail, 0x%X");
    hr = optional(&CATVBaseGraph::ConnectSnapshot, "[ATV][PreviewMode][ERROR]: Connect Snapshot filter fail, 0x%X");
    if (FAILED(hr)) return hr;
    if (chain == 1) {
      const LONG renderer = m_FilterSettings.m_nVideoRenderer;
      // Setting 4 tries EVR and falls back to the same VMR call that setting 3 uses; any other
      // value takes VMR with FALSE.
      if (renderer == 3) {
        hr = ConnectVMR(pin.Get(), TRUE);
      } else if (renderer == 4) {
        hr = ConnectEVR(pin.Get());
        if (FAILED(hr)) hr = ConnectVMR(pin.Get(), TRUE);
      } else {
        hr = ConnectVMR(pin.Get(), FALSE);
      }
      if (FAILED(hr)) {
        LogMessage(0, "[ATV][PreviewMode][ERROR]: Connect video renderer fail, 0x%X", hr);
        return hr;
      }
    } else {
      // Up-scaling, 3D and zoom, each when its switch is on, right before the renderer.
      ConnectPictureInserts(pin);
      hr = ConnectVideoRenderBySetting(pin.Get());
    }
  }

  if (m_nCardModelId == 164) {
    ComPtr<IPin> cc;
    // The caption pin is optional: without one the preview goes on without the V-Chip decoder.
    m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CC, nullptr, TRUE, 0, &cc);
    if (cc) ConnectVChipDecoder(cc.Get());
  }

  if (directSound) {
    ComPtr<IPin> audio;
    // The second argument packs 16 into the low word and 2 into the high word, which makes 131088.
    HRESULT audioResult = GetVideoCaptureAudioPin(48000, 16 | (2 << 16), &audio, nullptr, FALSE);
    if (audioResult == S_OK && audio)
      audioResult = RenderRawDataAudioAutoRender(audio.Get(), IsCard(m_nCardModelId, {148, 159}) ? 1 : 2);
    // From here the audio result decides, so with direct sound on, an audio failure closes the
    // whole preview.
    hr = audioResult;
  }
  if (FAILED(hr)) {
    CloseVideo();
    return hr;
  }

  // Set only after the chain is complete; muting, tuning and closing choose their route by this
  // mode.
  m_nGraphMode = kAnalogModePreview;
  if (m_spDeviceAPI) {
    ComPtr<IDeviceCI> mode;
    if (SUCCEEDED(m_spDeviceAPI->QueryInterface(IID_IDeviceCI, reinterpret_cast<void**>(&mode))) && mode)
      mode->SetGraphMode(source == kInputSourceFmRadio ? 4 : 1);
  }
  // Losing the exception events is logged but does not fail the preview.
  if (FAILED(ConnectExceptionEvent())) LogMessage(0, "[ATV][PreviewMode][ERROR] ConnectExceptionEvent Failure!");
  RebuildFilterNames("PreviewMode");
  return hr;
}

// `pin` is both input and output: it is replaced by the converter's output only at the end, so
// after a failure it still names the pin passed in.
HRESULT CATVCtrl::InsertUYVYConverter(ComPtr<IPin>& pin, const char* mode) {
  m_spUYVYConverter.Reset();
  HRESULT hr = CoCreateInstance(CLSID_CorvexaUYVYToYUY2, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_spUYVYConverter));
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][%s][ERROR]: Create UYVY Conver filter fail, 0x%X", mode, hr);
    return hr;
  }
  // The filter must be in the graph before ConnectDirect can join its pins.
  hr = m_pGraphBuilder->AddFilter(m_spUYVYConverter.Get(), u"Corvexa UYVY To YUY2 Converter");
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][%s][ERROR]: Add UYVY Conver filter fail to graph fail, 0x%X", mode, hr);
    return hr;
  }
  ComPtr<IPin> input, output;
  hr = GetPin(m_spUYVYConverter.Get(), PINDIR_INPUT, 0, &input);
  if (FAILED(hr) || !input) {
    LogMessage(0, "[ATV][%s][ERROR]: Find UYVY Conver input pin fail, 0x%X", mode, hr);
    return FAILED(hr) ? hr : E_FAIL;
  }
  // A direct connection brings in no helper filters: the two pins agree or the call fails.
  hr = m_pGraphBuilder->ConnectDirect(pin.Get(), input.Get(), nullptr);
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][%s][ERROR]: Connect UYVY Conver filter fail, 0x%X", mode, hr);
    return hr;
  }
  hr = GetPin(m_spUYVYConverter.Get(), PINDIR_OUTPUT, 0, &output);
  if (FAILED(hr) || !output) {
    LogMessage(0, "[ATV][%s][ERROR]: Find UYVY Conver output pin fail, 0x%X", mode, hr);
    return FAILED(hr) ? hr : E_FAIL;
  }
  m_spUYVYConverter.Reset();  // the graph keeps the filter
  pin = output;
  return S_OK;
}

void CATVCtrl::RebuildFilterNames(const char* mode, const char* graphFile) {
  LONG count = 0;
  // The count itself is not used. On failure the list is emptied, so names of an earlier graph are
  // not logged as this one's.
  if (FAILED(GetFilterCount(&count))) m_vecFilterNames.clear();
  for (const auto& name : m_vecFilterNames)
    LogMessage(1, "[ATV][%s][DEBUG]: Use filter name %s", mode, Utf16ToUtf8(name).c_str());
  if (ReadLogLevel() >= 2) {
    AddGraphToRot();
    SaveGraphDebugFile(graphFile);
  }
}

// ---- Run ----

HRESULT CATVCtrl::Run() {
  LogMessage(1, "[CATVCtrl][Run][DEBUG]: ");
  if (m_spTimeshiftPlayback) {
    // The capture graph and the recorder first, so the buffer fills before playback starts.
    HRESULT hr = CATVBaseGraph::Run();
    m_MSFilters.StartSbeRecorder(0);
    ComPtr<IBaseGraph> playback;
    HRESULT played = m_spTimeshiftPlayback->QueryInterface(IID_IBaseGraph, reinterpret_cast<void**>(&playback));
    // Playback is started even when the capture graph reported a failure; the capture error is
    // then the one returned.
    if (SUCCEEDED(played)) played = playback->Run();
    return FAILED(hr) ? hr : played;
  }
  // Needs the device control as well as the flag. If it is not there yet, the flag stays set for a
  // later Run.
  if (m_nCardModelId == 118 && m_bPowerSavingRunPending && m_spDeviceCtrl) {
    LogMessage(1, "[CATVCtrl][Run][DEBUG]: Q630 Spec");
    // Cleared before the attempt, so the detour is tried once per arming even when the interface
    // is missing or cannot be read.
    m_bPowerSavingRunPending = 0;
    ComPtr<IPowerSavingFlag> power;
    if (SUCCEEDED(m_spDeviceCtrl->QueryInterface(IID_IPowerSavingFlag, reinterpret_cast<void**>(&power))) && power) {
      LONG flag = 0;
      HRESULT read = power->GetEnablePowerSavingFlag(&flag);
      LogMessage(1, "[CATVCtrl][Run][DEBUG]: CX885_GetEnablePowerSavingFlag hr = %d, flag = %d", read, flag);
      // A flag already on is left alone, and the graph starts in the plain way below.
      if (SUCCEEDED(read) && !flag) {
        power->SetEnablePowerSavingFlag(1);
        LogMessage(1, "[CATVCtrl][Run][DEBUG]: CX885_SetEnablePowerSavingFlag TRUE");
        HRESULT hr = CATVBaseGraph::Run();
        // The flag is on only while the base class starts the graph, and is put back to 0 whether
        // or not that worked.
        power->SetEnablePowerSavingFlag(0);
        LogMessage(1, "[CATVCtrl][Run][DEBUG]: CX885_SetEnablePowerSavingFlag FALSE");
        return hr;
      }
    }
  }
  return CATVBaseGraph::Run();
}

// ---- tuning ----

void CATVCtrl::HoldPicture() {
  // Without the pause-video filter this does nothing. Holds are not counted: the first
  // ReleasePicture ends them, even one made by a nested tuning call.
  if (!m_ZelkFilters.IsPauseVideoNull()) m_ZelkFilters.SetPauseVideoPassThrough(0);
}

void CATVCtrl::ReleasePicture() {
  // A pause the user asked for outlives the tuning: with m_bUserPaused set, 0 is written again and
  // the picture stays held.
  if (!m_ZelkFilters.IsPauseVideoNull()) m_ZelkFilters.SetPauseVideoPassThrough(m_bUserPaused ? 0 : 1);
}

HRESULT CATVCtrl::SetTunerChannel(LONG channel) {
  LogMessage(1, "[ATV][SetTunerChannel][ENTRY] %d ", channel);
  HoldPicture();
  LogMessage(1, "[CATVBaseGraph][CATVBaseGraph][ENTRY]: lChannel = %d", channel);
  HRESULT hr = CATVBaseGraph::SetTunerChannel(channel);
  // Keeps the picture held for 200 ms after the tune; the calling thread is blocked meanwhile.
  Sleep(200);
  ReleasePicture();
  return hr;
}

HRESULT CATVCtrl::SetTunerMode(LONG mode) {
  HoldPicture();
  LogMessage(1, "[CATVBaseGraph][SetTunerMode][ENTRY]: lMode = %d", mode);
  HRESULT hr = CATVBaseGraph::SetTunerMode(mode);
  ReleasePicture();
  return hr;
}

HRESULT CATVCtrl::SetTunerInputType(LONG index, LONG type) {
  HoldPicture();
  HRESULT hr = CATVBaseGraph::SetTunerInputType(index, type);
  ReleasePicture();
  return hr;
}

HRESULT CATVCtrl::SetInputSource(LONG inputType, LONG index) {
  HoldPicture();
  LogMessage(1, "[CATVBaseGraph][SetInputSource][ENTRY]: INPUT_SOURCE = %d", inputType);
  HRESULT hr = CATVBaseGraph::SetInputSource(inputType, index);
  ReleasePicture();
  return hr;
}

// A new frequency is a new channel: the rating the V-Chip decoder holds was the old one's.
HRESULT CATVCtrl::TuneResettingVChip(LONG frequency) {
  const bool vchip = !m_ZelkFilters.IsVChipDecoderNull();
  LONG before = 0;
  // Read before tuning, as the old value is gone afterwards. Tuning to the same frequency again
  // keeps the rating. If the read fails, `before` stays 0 and a non-zero frequency resets it.
  if (vchip) GetFrequency(&before);
  const HRESULT hr = TuneFrequency(frequency);
  if (vchip && before != frequency) m_ZelkFilters.ResetVChipRating();
  return hr;
}

HRESULT CATVCtrl::SetTunerFrequency(LONG frequency) {
  LogMessage(1, "[ATV][SetTunerFrequency][ENTRY]");
  // In time-shift mode the picture is not held and the 300 ms wait is skipped.
  const bool timeshift = m_nGraphMode == kAnalogModeTimeshift;
  if (!timeshift) HoldPicture();
  const HRESULT hr = TuneResettingVChip(frequency);
  if (!timeshift) {
    Sleep(300);
    ReleasePicture();
  }
  return hr;
}

HRESULT CATVCtrl::SetTunerCountryCode(LONG country) {
  LogMessage(1, "[ATV][SetTunerCountryCode][ENTRY] %d ", country);
  HoldPicture();
  LONG frequency = 0;
  // Taken before the country changes, because card 118 is tuned back to it afterwards.
  GetFrequency(&frequency);
  // -1 stands for a graph that was not stopped here, and is what RestoreGraphState then receives.
  LONG state = -1;
  if (m_nCardModelId == 110 || (m_nCardModelId == 118 && m_nMultiSystemMode != 1)) state = StopGraphForChange();
  LogMessage(1, "[CATVBaseGraph][SetTunerCountryCode][ENTRY]: lCountryCode = %d", country);
  HRESULT hr = CATVBaseGraph::SetTunerCountryCode(country);
  if (m_nCardModelId == 118) SetTunerFrequency(frequency);
  RestoreGraphState(state);
  ReleasePicture();
  return hr;
}

HRESULT CATVCtrl::SetTunerTVFormat(LONG standard) {
  LogMessage(1, "[ATV][SetTunerTVFormat][ENTRY] 0x%X", standard);
  HoldPicture();
  LONG current = 0;
  GetTunerTVFormat(&current);
  // On card 118 a tuner already at the standard is not enough: the decoder's standard is compared
  // too, and if it differs the change goes ahead.
  if (m_nCardModelId == 118 && current == standard) GetDecoderTVFormat(&current);
  HRESULT hr = S_OK;
  if (current != standard) {
    LONG state = -1;
    LONG frequency = 0;
    if (IsCard(m_nCardModelId, {110, 118})) {
      state = StopGraphForChange();
      // Must be read before the standard changes; card 110 is tuned to it again below, before the
      // graph's state is restored.
      GetFrequency(&frequency);
    }
    LogMessage(1, "[CATVBaseGraph][SetTunerTVFormat][ENTRY]: lAnalogVideoStandard = 0x%X", standard);
    hr = CATVBaseGraph::SetTunerTVFormat(standard);
    if (m_nCardModelId == 124) SetDecoderTVFormat(standard);
    if (m_nCardModelId == 110) SetTunerFrequency(frequency);
    RestoreGraphState(state);
  }
  ReleasePicture();
  return hr;
}

HRESULT CATVCtrl::SetDecoderTVFormat(LONG standard) {
  // Other cards go straight to the base class: no held picture, no stopped graph.
  if (!IsCard(m_nCardModelId, {110, 118})) {
    LogMessage(1, "[CATVBaseGraph][SetDecoderTVFormat][DEBUG]: 0x%X", standard);
    return CATVBaseGraph::SetDecoderTVFormat(standard);
  }
  HoldPicture();
  if (!m_spDeviceCtrl) return E_POINTER;
  // Sets the input that is selected now once more; if it cannot be read, nothing is set.
  auto reselectInput = [&] {
    LONG type = 0, index = 0;
    if (SUCCEEDED(GetInputSource(&type, &index))) SetInputSource(type, index);
  };
  // With no graph there is no state to save, so both cards just set the standard and select the
  // input again.
  if (!m_pGraphBuilder) {
    HRESULT hr = CATVBaseGraph::SetDecoderTVFormat(standard);
    reselectInput();
    ReleasePicture();
    return hr;
  }
  const LONG state = StopGraphForChange();
  LONG frequency = 0;
  GetFrequency(&frequency);
  HRESULT hr = CATVBaseGraph::SetDecoderTVFormat(standard);
  if (m_nCardModelId == 110) SetTunerFrequency(frequency);
  RestoreGraphState(state);
  // Only card 110 selects its input again here, and after the graph's state is back.
  if (m_nCardModelId == 110) reselectInput();
  ReleasePicture();
  return hr;
}

HRESULT CATVCtrl::SetMultiSystemAutoManual(LONG value) {
  LogMessage(1, "[ATV][SetMultiSystemAutoManual][ENTRY] 0x%X", value);
  HRESULT hr = CATVBaseGraph::SetMultiSystemAutoManual(value);
  // Remembered only when accepted; SetTunerCountryCode uses it to decide whether card 118's graph
  // must stop.
  if (SUCCEEDED(hr)) m_nMultiSystemMode = value;
  return hr;
}

// ---- IAnalogSpecCtrl ----

HRESULT CATVCtrl::IsPauseVideoAvailable(BOOL* available) {
  if (!available) return E_POINTER;
  *available = m_ZelkFilters.IsPauseVideoNull() ? 0 : 1;
  return S_OK;
}

HRESULT CATVCtrl::PauseVideo(BOOL on) {
  LogMessage(1, "[ATV][PauseVideo][ENTRY] %d", on);
  // Stored before the checks, so that a later ReleasePicture honours the wish even when the filter
  // is not touched now.
  m_bUserPaused = on;
  // With the stream paused the request is only noted, and counts as success.
  if (m_bStreamPaused) return S_OK;
  if (m_ZelkFilters.IsPauseVideoNull()) return E_FAIL;
  return m_ZelkFilters.SetPauseVideoPassThrough(on ? 0 : 1);
}

HRESULT CATVCtrl::SetTunerFrequencyNoPause(LONG frequency, LONG wait) {
  LogMessage(1, "[ATV][SetTunerFrequencyNoPause][ENTRY]");
  const HRESULT hr = TuneResettingVChip(frequency);
  // The picture is not held here; the caller chooses whether to block for the 300 ms.
  if (wait) Sleep(300);
  return hr;
}

// ---- mute ----

HRESULT CATVCtrl::SetMute(LONG mute) {
  LogMessage(1, "[ATV][SetMute][ENTRY]: Mute: %s", mute ? "Yes" : "No");
  HRESULT hr = CATVBaseGraph::SetMute(mute);
  // Only an exact S_OK ends here; any other code, success codes included, goes on to the next
  // route.
  if (hr == S_OK) return S_OK;
  // With direct sound, or in time-shift or record mode, the mute goes to the audio path; otherwise
  // the device itself is muted.
  if (m_bDirectSound || m_nGraphMode == kAnalogModeTimeshift || m_nGraphMode == kAnalogModeRecord)
    return SetAudioPathMute(mute);
  if (!m_spDeviceCtrl) return E_POINTER;
  // While the stream is paused the device is left alone and the base class's answer is returned.
  if (m_bStreamPaused) return hr;
  return m_spDeviceCtrl->SetMute(mute);
}

HRESULT CATVCtrl::GetMute(LONG* mute) {
  if (!mute) return E_POINTER;
  LogMessage(1, "[ATV][GetMute][ENTRY]");
  HRESULT hr = CATVBaseGraph::GetMute(mute);
  if (hr == S_OK) return S_OK;
  // The same choice of route as in SetMute, so the state is read from where it was set; a paused
  // stream makes no difference here.
  if (m_bDirectSound || m_nGraphMode == kAnalogModeTimeshift || m_nGraphMode == kAnalogModeRecord)
    return GetAudioPathMute(mute);
  if (!m_spDeviceCtrl) return E_POINTER;
  return m_spDeviceCtrl->GetMute(mute);
}
