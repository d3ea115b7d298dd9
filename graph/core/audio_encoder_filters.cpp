#include "graph/core/audio_encoder_filters.h"

#include <functional>

#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/utf.h"

namespace {

// Walks the compressor category until `visit` answers true. A property bag that does not bind
// ends the walk with E_FAIL when `stopOnBag` is set, else the compressor is skipped.
HRESULT WalkCompressors(DWORD context, const std::function<bool(IMoniker*, HRESULT, const std::u16string&)>& visit,
                        bool stopOnBag) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, context, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, &monikers, 0);
  if (FAILED(hr)) return hr;
  if (hr != S_OK || !monikers) return E_FAIL;
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    HRESULT bagResult = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    if (bagResult != S_OK || !bag) {
      if (stopOnBag) return E_FAIL;
      continue;
    }
    VARIANT value;
    VariantInit(&value);
    HRESULT nameResult = bag->Read(u"FriendlyName", &value, nullptr);
    std::u16string name;
    if (nameResult == S_OK && value.vt == VT_BSTR && value.bstrVal)
      name = value.bstrVal;
    else
      nameResult = E_FAIL;
    VariantClear(&value);
    if (visit(moniker.Get(), nameResult, name)) return S_OK;
  }
  return E_FAIL;
}

std::u16string Cut(std::u16string name) {
  if (name.size() > CAudioEncoderFilters::kNameUnits - 1) name.resize(CAudioEncoderFilters::kNameUnits - 1);
  return name;
}

// The 8-bit form a name has after the code-page conversion, at most 128 bytes.
std::string Narrow(const std::u16string& name) {
  std::string text = Utf16ToUtf8(name);
  if (text.size() > 127) text.resize(127);
  return text;
}

}  // namespace

CAudioEncoderFilters::CAudioEncoderFilters() {
  WalkCompressors(
      CLSCTX_ALL,
      [this](IMoniker*, HRESULT nameResult, const std::u16string& name) {
        if (nameResult != S_OK) return false;
        m_names.push_back(name);
        NameRecord record{};
        std::u16string cut = Cut(name);
        std::copy(cut.begin(), cut.end(), record.begin());
        m_nameRecords.push_back(record);
        return false;
      },
      false);
}

CAudioEncoderFilters::~CAudioEncoderFilters() {
  ReleaseEncoder();
  ClearSelection();
}

int CAudioEncoderFilters::GetEncoderNames(std::vector<std::u16string>* names) const {
  if (names) *names = m_names;
  return 0;
}

int CAudioEncoderFilters::GetEncoderNameRecords(std::vector<NameRecord>* records) const {
  if (records) *records = m_nameRecords;
  return 0;
}

void CAudioEncoderFilters::ClearSelection() {
  m_pFilter = nullptr;
  m_name.clear();
}

HRESULT CAudioEncoderFilters::SelectEncoder(LPCWSTR name) {
  if (!name) return E_POINTER;
  ClearSelection();
  const std::u16string wanted = name;
  const std::string wantedNarrow = Narrow(wanted);
  HRESULT bound = E_FAIL;
  HRESULT hr = WalkCompressors(
      CLSCTX_INPROC_SERVER,
      [&](IMoniker* moniker, HRESULT nameResult, const std::u16string& found) {
        if (FAILED(nameResult)) return false;
        if (found != wanted && Narrow(found) != wantedNarrow) return false;
        bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
        if (SUCCEEDED(bound)) m_name = Cut(found);
        return true;
      },
      true);
  return FAILED(hr) ? hr : bound;
}

HRESULT CAudioEncoderFilters::SelectEncoderA(const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = Cut(Utf8ToUtf16(name));
  return SelectEncoder(wide.c_str());
}

HRESULT CAudioEncoderFilters::SelectEncoderByIndex(int position) {
  if (position < 1 || position > GetEncoderCount()) return E_INVALIDARG;
  ClearSelection();
  // Every enumerated compressor counts, so walk the monikers without the name filter.
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(CLSID_AudioCompressorCategory, &monikers, 0);
  if (FAILED(hr)) return hr;
  if (hr != S_OK || !monikers) return E_FAIL;
  ComPtr<IMoniker> moniker;
  for (int counted = 1; monikers->Next(1, &moniker, nullptr) == S_OK; ++counted) {
    if (counted < position) continue;
    hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    if (FAILED(hr)) return hr;
    ComPtr<IPropertyBag> bag;
    hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    if (FAILED(hr)) return hr;
    VARIANT value;
    VariantInit(&value);
    hr = bag->Read(u"FriendlyName", &value, nullptr);
    if (SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal) m_name = Cut(value.bstrVal);
    VariantClear(&value);
    return hr;
  }
  return E_FAIL;
}

HRESULT CAudioEncoderFilters::GetFilter(IBaseFilter** filter) const {
  if (!filter) return E_POINTER;
  return m_pFilter ? m_pFilter.CopyTo(filter) : (*filter = nullptr, S_OK);
}

HRESULT CAudioEncoderFilters::FirstOutputPin(IPin** pin) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = m_pFilter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> candidate;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(candidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) return candidate.CopyTo(pin);
  }
  return E_FAIL;
}

HRESULT CAudioEncoderFilters::GetOutputCapsList(std::vector<AudioFormatRecord>* list) {
  if (!m_pFilter || !list) return E_POINTER;
  list->clear();
  ComPtr<IPin> pin;
  HRESULT hr = FirstOutputPin(&pin);
  if (FAILED(hr)) return hr;
  ListAudioCaps(pin.Get(), list);  // a pin without stream configuration leaves the list empty
  return S_OK;
}

HRESULT CAudioEncoderFilters::GetOutputFormatList(std::vector<WAVEFORMATEX>* list) {
  if (!m_pFilter || !list) return E_POINTER;
  list->clear();
  ComPtr<IPin> pin;
  HRESULT hr = FirstOutputPin(&pin);
  if (FAILED(hr)) return hr;
  ListAudioFormats(pin.Get(), list);
  return S_OK;
}

HRESULT CAudioEncoderFilters::SetOutputFormat(DWORD sampleRate, WORD bitsPerSample, WORD channels) {
  return SetOutputFormatEx(sampleRate, bitsPerSample, channels, 0);
}

HRESULT CAudioEncoderFilters::SetOutputFormatEx(DWORD sampleRate, WORD bitsPerSample, WORD channels, DWORD byteRate) {
  if (!m_pFilter) return E_POINTER;
  ComPtr<IPin> pin;
  HRESULT hr = FirstOutputPin(&pin);
  if (FAILED(hr)) return hr;
  SetAudioPinFormatEx(pin.Get(), channels, sampleRate, byteRate, bitsPerSample);  // its outcome is not ours
  return S_OK;
}
