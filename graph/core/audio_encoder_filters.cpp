/*
 * Keeps one audio compressor chosen from a CompressorList and reads or sets the formats of its
 * first output pin. Selecting by name or position drops the present compressor, then has the list
 * fill the filter and its name together. The format methods need that filter and answer E_POINTER
 * without it. They drop the results of the shared pin functions, so their success says only that
 * an output pin was found.
 */
#include "graph/core/audio_encoder_filters.h"

#include <type_traits>

#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/utf.h"

// Callers see one name and the list code the other; as a single type, records pass between them
// without conversion.
static_assert(std::is_same_v<CAudioEncoderFilters::NameRecord, CompressorNameRecord>);

CAudioEncoderFilters::CAudioEncoderFilters()
    : m_list({CLSID_AudioCompressorCategory, CLSCTX_ALL, /*anyBagFailureEndsSearch=*/true,
              /*nameEvenIfBindFails=*/false}) {}

CAudioEncoderFilters::~CAudioEncoderFilters() {
  ReleaseEncoder();
  ClearSelection();
}

int CAudioEncoderFilters::GetEncoderNames(std::vector<std::u16string>* names) const {
  if (names) *names = m_list.Names();
  return 0;
}

int CAudioEncoderFilters::GetEncoderNameRecords(std::vector<NameRecord>* records) const {
  if (records) *records = m_list.NameRecords();
  return 0;
}

void CAudioEncoderFilters::ClearSelection() {
  m_pFilter = nullptr;
  m_name.clear();
}

HRESULT CAudioEncoderFilters::SelectEncoder(LPCWSTR name) {
  if (!name) return E_POINTER;
  // The old encoder is gone before the new one is tried, so a failed selection does not bring it
  // back; a null name leaves it in place.
  ClearSelection();
  return m_list.BindByName(name, &m_pFilter, &m_name);
}

HRESULT CAudioEncoderFilters::SelectEncoderA(const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = CutCompressorName(Utf8ToUtf16(name));
  return SelectEncoder(wide.c_str());
}

HRESULT CAudioEncoderFilters::SelectEncoderByIndex(int position) {
  if (position < 1 || position > GetEncoderCount()) return E_INVALIDARG;
  ClearSelection();
  return m_list.BindByPosition(position, &m_pFilter, &m_name);
}

HRESULT CAudioEncoderFilters::GetFilter(IBaseFilter** filter) const {
  if (!filter) return E_POINTER;
  return m_pFilter ? m_pFilter.CopyTo(filter) : (*filter = nullptr, S_OK);
}

// Uses m_pFilter unchecked, so callers must test it first. A pin whose direction cannot be read is
// passed over.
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
  // A failure here still ends in S_OK, so callers must go by what the list holds.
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
  // The order of the arguments differs from this method's own, and swapped integers would still
  // compile.
  SetAudioPinFormatEx(pin.Get(), channels, sampleRate, byteRate, bitsPerSample);  // its outcome is not ours
  return S_OK;
}
