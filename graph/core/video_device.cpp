/*
 * Lists the capture devices and receiver components once, at construction, then binds at most one
 * filter of each kind on request. Both kinds run through the same static helpers, which work on a
 * Kind holding the category, the snapshot list and the current filter with its name and path. Each
 * selection walks the category again instead of using the snapshot, and drops the previous filter
 * before binding. The format functions need a bound filter; they find a pin by category and hand
 * its current format to a small callback.
 */
#include "graph/core/video_device.h"

#include <cmath>
#include <functional>

#include "graph/core/category_walk.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/bda/bda_uuids.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/utf.h"

namespace {

// Keeps at most 127 UTF-16 units, since kNameUnits also counts the terminating zero.
std::u16string CutName(std::u16string name) {
  if (name.size() > CVideoDevice::kNameUnits - 1) name.resize(CVideoDevice::kNameUnits - 1);
  return name;
}

// The 8-bit name of a listed entry: at most 127 bytes, never a split character.
std::string NarrowName(const std::u16string& name) {
  std::string text = Utf16ToUtf8(name);
  if (text.size() > CVideoDevice::kNameUnits - 1) {
    // text[cut] is the first byte to be dropped. If it is a continuation byte, the cut would split
    // a character, so it moves back to the lead byte. With a three-byte character at 126 to 128,
    // cut goes from 127 to 126 and the whole character is left out.
    size_t cut = CVideoDevice::kNameUnits - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

// The cut to 259 bytes comes after the extraction, so the limit applies to the path part and not
// to the longer display name.
std::string PathOf(IMoniker* moniker) {
  std::string path = DevicePathPart(Utf16ToUtf8(MonikerDisplayName(moniker)));
  if (path.size() > CVideoDevice::kPathBytes - 1) path.resize(CVideoDevice::kPathBytes - 1);
  return path;
}

// The first output pin whose category property is `pinCategory`.
HRESULT FindCategoryPin(IBaseFilter* filter, REFGUID pinCategory, IPin** found) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
    PIN_INFO info{};
    bool output = SUCCEEDED(pin->QueryPinInfo(&info)) && info.dir == PINDIR_OUTPUT;
    // QueryPinInfo hands out a counted reference to the owning filter. Without this release every
    // pin looked at would keep the filter alive.
    if (info.pFilter) info.pFilter->Release();
    ComPtr<IKsPropertySet> properties;
    if (output && SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties)))) {
      GUID category{};
      DWORD returned = 0;
      if (SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                                    &returned)) &&
          category == pinCategory)
        return pin.CopyTo(found);
    }
    // Drops this pin before the enumerator writes the next one into the same pointer.
    pin = nullptr;
  }
  // Whatever the last look at a pin gave, no pin of the category is a failure.
  return E_FAIL;
}

// Runs `change` on the current format of the category's pin; `change` answers whether it set
// anything (then SetFormat's result is the answer).
HRESULT WithPinFormat(IBaseFilter* filter, REFGUID pinCategory,
                      const std::function<HRESULT(IAMStreamConfig*, AM_MEDIA_TYPE*)>& change) {
  // Callers pass the selected filter straight in, so E_POINTER here also means that no device is
  // selected.
  if (!filter) return E_POINTER;
  ComPtr<IPin> pin;
  HRESULT hr = FindCategoryPin(filter, pinCategory, &pin);
  if (FAILED(hr)) return hr;
  ComPtr<IAMStreamConfig> config;
  hr = pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE* type = nullptr;
  hr = config->GetFormat(&type);
  if (FAILED(hr)) return hr;
  if (!type) return E_FAIL;
  hr = change(config.Get(), type);
  // GetFormat allocates the media type for the caller. It is freed here whatever `change`
  // returned, so a callback must not keep pointers into it.
  DeleteMediaType(type);
  return hr;
}

// Gives a view into the type's own format block, valid only until the type is deleted. The size
// check keeps a short block from being read as a full header; null means the format is not a
// usable VIDEOINFOHEADER.
VIDEOINFOHEADER* VideoInfoOf(AM_MEDIA_TYPE* type) {
  if (type->formattype != FORMAT_VideoInfo || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
}

}  // namespace

std::string DevicePathPart(const std::string& displayName) {
  size_t marker = displayName.find("?\\");
  size_t start = marker == std::string::npos ? 1 : marker + 2;
  size_t end = displayName.find('{');
  if (end == std::string::npos || end < start) return {};
  return displayName.substr(start, end - start);
}

CVideoDevice::CVideoDevice() {
  // The categories must be set before List, which dereferences them.
  m_capture.category = &CLSID_VideoInputDeviceCategory;
  m_receiver.category = &KSCATEGORY_BDA_RECEIVER_COMPONENT;
  List(m_capture);
  List(m_receiver);
}

CVideoDevice::~CVideoDevice() {
  Release(m_capture);
  Release(m_receiver);
}

void CVideoDevice::List(Kind& kind) {
  WalkDeviceCategory(*kind.category, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& device) {
    VideoDeviceEntry entry;
    // An entry whose name can't be read is still added, with an empty name. List positions
    // therefore agree with the count in SelectByIndex, which includes such entries too.
    if (SUCCEEDED(device.nameResult)) entry.name = NarrowName(device.name);
    entry.path = PathOf(device.moniker);
    kind.list.push_back(std::move(entry));
    return false;
  });
}

// The list is left alone, so counts and positions stay usable after a release.
void CVideoDevice::Release(Kind& kind) {
  if (!kind.filter) return;
  kind.filter = nullptr;
  kind.name.clear();
  kind.path.clear();
}

HRESULT CVideoDevice::GetCaptureDeviceList(std::vector<VideoDeviceEntry>* list) const {
  // A null list is accepted and still answers S_OK.
  if (list) *list = m_capture.list;
  return S_OK;
}

HRESULT CVideoDevice::GetReceiverList(std::vector<VideoDeviceEntry>* list) const {
  if (list) *list = m_receiver.list;
  return S_OK;
}

HRESULT CVideoDevice::SelectByName(Kind& kind, LPCWSTR name) {
  // Checked before Release, so a null name leaves the current selection in place. After this point
  // the old filter is gone even if no device matches.
  if (!name) return E_POINTER;
  Release(kind);
  const std::u16string wanted = name;
  HRESULT hr = WalkDeviceCategory(*kind.category, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& device) {
    // The match is exact and case-sensitive; returning false goes on to the next device, so the
    // first of several devices with the same name is taken.
    if (FAILED(device.nameResult) || device.name != wanted) return false;
    device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&kind.filter));
    kind.name = CutName(device.name);
    kind.path = PathOf(device.moniker);
    return true;
  });
  if (FAILED(hr)) return hr;
  return hr == S_OK ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::SelectByNameA(Kind& kind, const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = CutName(Utf8ToUtf16(name));
  return SelectByName(kind, wide.c_str());
}

HRESULT CVideoDevice::SelectByIndex(Kind& kind, int position) {
  // The range comes from the list made at construction, while the walk below sees the devices
  // present now. A refused position leaves the current selection untouched.
  if (position < 1 || position > static_cast<int>(kind.list.size())) return E_INVALIDARG;
  Release(kind);
  int counted = 0;
  HRESULT hr = WalkDeviceCategory(*kind.category, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& device) {
    // With position 3, the first two entries give 1 and 2 and are passed over; the third gives 3
    // and is bound.
    if (++counted < position) return false;
    if (SUCCEEDED(device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                               reinterpret_cast<void**>(&kind.filter)))) {
      if (SUCCEEDED(device.nameResult)) kind.name = CutName(device.name);
      kind.path = PathOf(device.moniker);
    }
    return true;
  });
  if (FAILED(hr)) return hr;
  // A walk that succeeds with anything but S_OK is reported as a failure.
  return hr == S_OK ? S_OK : E_FAIL;
}

HRESULT CVideoDevice::SetCaptureFormat(GUID pinCategory, GUID subtype, int32_t width, int32_t height) {
  return SetPinFormatByCategory(m_capture.filter.Get(), pinCategory, subtype, width, height);
}

HRESULT CVideoDevice::SetCaptureFrameRate(GUID pinCategory, double framesPerSecond) {
  return SetPinFrameRateByCategory(m_capture.filter.Get(), pinCategory, framesPerSecond);
}

HRESULT CVideoDevice::GetCaptureSize(GUID pinCategory, int32_t* width, int32_t* height) {
  return GetPinSizeByCategory(m_capture.filter.Get(), pinCategory, width, height);
}

// Edits the pin's current format and sets it back, so fields not written here keep their values.
// At 720 x 480 and 12 bits, 720 * 480 * 12 / 8 gives 518400 bytes. The product is formed in 64
// bits because width times height times bits can pass the 32-bit range.
HRESULT SetPinFormatByCategory(IBaseFilter* filter, GUID pinCategory, GUID subtype, int32_t width, int32_t height) {
  return WithPinFormat(filter, pinCategory, [&](IAMStreamConfig* config, AM_MEDIA_TYPE* type) {
    VIDEOINFOHEADER* info = VideoInfoOf(type);
    if (!info) return S_OK;  // the format type is not ours to change; GetFormat succeeded
    type->subtype = subtype;
    info->rcSource.right = info->rcTarget.right = width;
    info->rcSource.bottom = info->rcTarget.bottom = height;
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    // Bits before the division, so 12-bit formats come out whole.
    const int64_t bytes = static_cast<int64_t>(width) * height * info->bmiHeader.biBitCount / 8;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    type->lSampleSize = static_cast<ULONG>(bytes);
    return config->SetFormat(type);
  });
}

HRESULT SetPinFrameRateByCategory(IBaseFilter* filter, GUID pinCategory, double framesPerSecond) {
  // The frame duration is 10,000,000 / rate: no rate (0, negative, NaN, infinite) has one.
  if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0) return E_INVALIDARG;
  return WithPinFormat(filter, pinCategory, [&](IAMStreamConfig* config, AM_MEDIA_TYPE* type) {
    VIDEOINFOHEADER* info = VideoInfoOf(type);
    // S_OK with another format type means the pin was left as it was, not that the rate was set.
    if (!info) return S_OK;
    // The duration is in 100 ns units with the fraction cut off: 25 gives 400000, 29.97 gives
    // 333667.
    info->AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000.0 / framesPerSecond);
    return config->SetFormat(type);
  });
}

HRESULT GetPinSizeByCategory(IBaseFilter* filter, GUID pinCategory, int32_t* width, int32_t* height) {
  // The outputs are written only on success. The height is passed on with its sign, which is
  // negative for a top-down bitmap.
  if (!width || !height) return E_POINTER;
  return WithPinFormat(filter, pinCategory, [&](IAMStreamConfig*, AM_MEDIA_TYPE* type) {
    const BITMAPINFOHEADER* header = nullptr;
    if (const VIDEOINFOHEADER* info = VideoInfoOf(type))
      header = &info->bmiHeader;
    else if (type->formattype == FORMAT_VideoInfo2 && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER2))
      header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
    if (!header) return E_FAIL;
    *width = header->biWidth;
    *height = header->biHeight;
    return S_OK;
  });
}
