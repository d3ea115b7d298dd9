/*
 * Lists the system's audio input devices, binds one of them to a filter, and reads or sets the
 * wave format of its capture pin. The constructor takes the list of names once; a selection walks
 * the device category afresh and keeps the bound filter and its name, and the format methods need
 * that filter. They find the pin with GetAudioCapturePin and pass it to free functions that know
 * nothing of the device. Format set-up goes from an exact match to looser ones and judges success
 * by what the pin offers afterwards.
 */
#include "graph/core/audio_device.h"

#include "graph/core/category_walk.h"
#include "graph/core/media_type_walk.h"

#include <cstring>
#include <functional>

#include "platform/analog/analog_interfaces.h"
#include "platform/bda/bda_uuids.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/utf.h"

namespace {

// A name of 200 units comes back with 127; one of 127 or fewer is unchanged.
std::u16string CutName(std::u16string name) {
  if (name.size() > CAudioDevice::kNameUnits - 1) name.resize(CAudioDevice::kNameUnits - 1);
  return name;
}

// A pin without a property set, or one that fails to tell its category, counts as no capture pin;
// the second pass of GetAudioCapturePin can still take it.
bool IsCapturePin(IPin* pin) {
  ComPtr<IKsPropertySet> properties;
  if (FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties)))) return false;
  GUID category{};
  DWORD returned = 0;
  return SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                                   &returned)) &&
         category == PIN_CATEGORY_CAPTURE;
}

// Shared body of the two list functions: `make` turns a wave format into the record wanted, and
// capabilities without one are left out. The result is that of the last call made, so a pin that
// reports no capabilities gives success and an empty list.
template <class Record>
HRESULT ListFromCaps(IPin* pin, std::vector<Record>* list, Record (*make)(const WAVEFORMATEX&)) {
  if (!pin || !list) return E_POINTER;
  list->clear();
  ComPtr<IAMStreamConfig> config;
  HRESULT hr = pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
  if (FAILED(hr)) return hr;
  int32_t count = 0, size = 0;
  if (FAILED(hr = config->GetNumberOfCapabilities(&count, &size))) return hr;
  // At least one byte, so that data() has storage behind it even when the reported size is zero.
  // The block is not read here; only the media type is.
  std::vector<BYTE> caps(size > 0 ? size : 1);
  for (int32_t i = 0; i < count; ++i) {
    // Starts as null on each round, so a call that hands out nothing cannot lead to the previous
    // type being deleted twice.
    AM_MEDIA_TYPE* type = nullptr;
    hr = config->GetStreamCaps(i, &type, caps.data());
    if (const WAVEFORMATEX* wave = WaveFormatOf(type)) list->push_back(make(*wave));
    if (type) DeleteMediaType(type);
  }
  return hr;
}

}  // namespace

bool IsMakerDeviceName(std::u16string_view name) {
  std::u16string lower(name);
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return lower.find(u"corvexa") != std::u16string::npos;
}

// The walk's result is dropped: if the category cannot be walked, the list stays empty and the
// count is 0. The callback answers false for each device so that the walk reaches the end.
CAudioDevice::CAudioDevice() {
  WalkDeviceCategory(CLSID_AudioInputDeviceCategory, CLSCTX_INPROC_SERVER, [this](CategoryMoniker& device) {
    if (SUCCEEDED(device.nameResult) && !IsMakerDeviceName(device.name)) m_deviceNames.push_back(device.name);
    return false;
  });
}

CAudioDevice::~CAudioDevice() { ReleaseDevice(); }

int CAudioDevice::GetDeviceNames(std::vector<std::u16string>* names) const {
  if (names) *names = m_deviceNames;
  return 0;
}

void CAudioDevice::ReleaseDevice() {
  m_pFilter = nullptr;
  m_name.clear();
}

HRESULT CAudioDevice::SelectDevice(LPCWSTR name) {
  if (!name) return E_POINTER;
  ReleaseDevice();
  // Stays E_FAIL when no device has the name: the walk then ends in S_FALSE, which FAILED does not
  // catch, and this value becomes the answer. The old device is already released by then.
  HRESULT bound = E_FAIL;
  HRESULT hr = WalkDeviceCategory(CLSID_AudioInputDeviceCategory, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& device) {
    if (FAILED(device.nameResult) || device.name != name) return false;  // maker devices bind by name too
    bound = device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    if (SUCCEEDED(bound)) m_name = CutName(device.name);
    return true;
  });
  return FAILED(hr) ? hr : bound;
}

HRESULT CAudioDevice::SelectDeviceA(const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = CutName(Utf8ToUtf16(name));
  return SelectDevice(wide.c_str());
}

HRESULT CAudioDevice::SelectDeviceByIndex(int position) {
  // Checked before the release, so a position out of range keeps the present device.
  if (position < 1 || position > GetDeviceCount()) return E_INVALIDARG;
  ReleaseDevice();
  HRESULT bound = E_FAIL;
  int counted = 0;
  HRESULT hr = WalkDeviceCategory(CLSID_AudioInputDeviceCategory, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& device) {
    // Only what the list shows counts, so position n binds the n-th listed device.
    if (FAILED(device.nameResult) || IsMakerDeviceName(device.name)) return false;
    // With listed devices A and B and a maker device between them, position 2 passes A at count 1,
    // skips the maker's uncounted and binds B at count 2.
    if (++counted < position) return false;
    bound = device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    if (SUCCEEDED(bound)) m_name = CutName(device.name);
    return true;
  });
  return FAILED(hr) ? hr : bound;
}

HRESULT CAudioDevice::GetFilter(IBaseFilter** filter) const {
  // Having no device is not an error here: the answer is S_OK with a null filter, so callers must
  // test the pointer as well.
  if (!filter) return E_POINTER;
  return m_pFilter ? m_pFilter.CopyTo(filter) : (*filter = nullptr, S_OK);
}

HRESULT CAudioDevice::GetAudioCapsList(std::vector<AudioFormatRecord>* list) {
  if (!m_pFilter) return E_FAIL;
  if (!list) return E_POINTER;
  // Emptied before the pin is looked for, so a failed search leaves no old entries behind.
  list->clear();
  ComPtr<IPin> pin;
  HRESULT hr = GetAudioCapturePin(m_pFilter.Get(), &pin);
  return FAILED(hr) ? hr : ListAudioCaps(pin.Get(), list);
}

HRESULT CAudioDevice::GetAudioFormatList(std::vector<WAVEFORMATEX>* list) {
  if (!m_pFilter) return E_FAIL;
  if (!list) return E_POINTER;
  list->clear();
  ComPtr<IPin> pin;
  HRESULT hr = GetAudioCapturePin(m_pFilter.Get(), &pin);
  return FAILED(hr) ? hr : ListAudioFormats(pin.Get(), list);
}

HRESULT CAudioDevice::SetAudioFormat(DWORD sampleRate, WORD bitsPerSample, WORD channels) {
  if (!m_pFilter) return E_FAIL;
  ComPtr<IPin> pin;
  HRESULT hr = GetAudioCapturePin(m_pFilter.Get(), &pin);
  return FAILED(hr) ? hr : SetAudioPinFormat(pin.Get(), sampleRate, bitsPerSample, channels);
}

HRESULT GetAudioCapturePin(IBaseFilter* filter, IPin** pin) {
  if (!filter || !pin) return E_POINTER;
  *pin = nullptr;
  auto isWaveOutput = [](IPin* candidate) {
    PIN_DIRECTION direction;
    return SUCCEEDED(candidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
           FirstMediaTypeIs(candidate, [](const AM_MEDIA_TYPE* type) { return type->formattype == FORMAT_WaveFormatEx; });
  };
  // The first pass takes only wave outputs of the capture category, the second takes the first
  // wave output of whatever category. Each pass needs a new enumerator because the last one has
  // run to its end.
  for (bool captureOnly : {true, false}) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(&pins);
    if (FAILED(hr)) return hr;
    ComPtr<IPin> candidate;
    while (pins->Next(1, &candidate, nullptr) == S_OK) {
      if (!isWaveOutput(candidate.Get())) continue;
      if (captureOnly && !IsCapturePin(candidate.Get())) continue;
      return candidate.CopyTo(pin);
    }
  }
  return E_FAIL;
}

HRESULT ListAudioCaps(IPin* pin, std::vector<AudioFormatRecord>* list) {
  return ListFromCaps<AudioFormatRecord>(pin, list, [](const WAVEFORMATEX& wave) {
    return AudioFormatRecord{wave.nSamplesPerSec, wave.wBitsPerSample, wave.nChannels};
  });
}

HRESULT ListAudioFormats(IPin* pin, std::vector<WAVEFORMATEX>* list) {
  return ListFromCaps<WAVEFORMATEX>(pin, list, [](const WAVEFORMATEX& wave) { return wave; });
}

HRESULT SetAudioPinFormat(IPin* pin, DWORD sampleRate, WORD bitsPerSample, WORD channels) {
  // Byte rate 0 makes the match go by channels, rate and bits.
  return SetAudioPinFormatEx(pin, channels, sampleRate, 0, bitsPerSample);
}

HRESULT SetAudioPinFormatEx(IPin* pin, WORD channels, DWORD sampleRate, DWORD byteRate, WORD bitsPerSample) {
  if (!pin) return E_POINTER;
  ComPtr<IAMStreamConfig> config;
  // Without stream configuration `config` stays null and nothing can be set; the call then
  // succeeds only if the pin already offers a fitting format first.
  pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
  auto matches = [&](const AM_MEDIA_TYPE* type) {
    const WAVEFORMATEX* wave = WaveFormatOf(type);
    if (!wave) return false;
    if (byteRate != 0) return wave->nAvgBytesPerSec == byteRate;
    return wave->nChannels == channels && wave->nSamplesPerSec == sampleRate && wave->wBitsPerSample == bitsPerSample;
  };
  auto setFormat = [&](AM_MEDIA_TYPE* type) {
    if (config) config->SetFormat(type);
  };

  HRESULT hr = VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
    if (!matches(type)) return false;
    setFormat(type);
    return true;
  });
  if (FAILED(hr)) return hr;
  // SetFormat's own result is not looked at. Reading the pin's first media type back tells whether
  // the format took.
  if (FirstMediaTypeIs(pin, matches)) return S_OK;

  // Fallback: the rate and channels asked, whatever the bits.
  bool set = false;
  hr = VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
    const WAVEFORMATEX* wave = WaveFormatOf(type);
    if (!wave || wave->nChannels != channels || wave->nSamplesPerSec != sampleRate) return false;
    setFormat(type);
    // Says that a fitting type was found, not that the pin accepted it; the check at the end
    // settles that.
    set = true;
    return true;
  });
  if (FAILED(hr)) return hr;
  // Last: the first wave type rewritten to what was asked, with a block size to match.
  if (!set && config) {
    hr = VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
      if (!WaveFormatOf(type)) return false;
      auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
      wave->nChannels = channels;
      wave->nSamplesPerSec = sampleRate;
      wave->wBitsPerSample = bitsPerSample;
      // For 44100 Hz, 16 bits and 2 channels the block is 2 * 16 / 8 = 4 bytes and the byte rate
      // 44100 * 16 * 2 / 8 = 176400. A byte rate passed in by the caller plays no part here.
      wave->nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
      wave->nAvgBytesPerSec = sampleRate * bitsPerSample * channels / 8;
      config->SetFormat(type);
      return true;
    });
    if (FAILED(hr)) return hr;
  }
  // The bits are left out of this check because the fallback may have settled on another depth: a
  // request for 24 bits can end in S_OK with 16.
  return FirstMediaTypeIs(pin,
                     [&](const AM_MEDIA_TYPE* type) {
                       const WAVEFORMATEX* wave = WaveFormatOf(type);
                       return wave && wave->nChannels == channels && wave->nSamplesPerSec == sampleRate;
                     })
             ? S_OK
             : E_FAIL;
}
