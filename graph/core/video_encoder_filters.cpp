#include "graph/core/video_encoder_filters.h"

#include <algorithm>

#include "graph/core/category_walk.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"

namespace {

std::u16string Cut(std::u16string name) {
  if (name.size() > CVideoEncoderFilters::kNameUnits - 1) name.resize(CVideoEncoderFilters::kNameUnits - 1);
  return name;
}

// The 8-bit form of a name after the code-page conversion into 128 bytes.
std::string Narrow(const std::u16string& name) {
  std::string text = Utf16ToUtf8(name);
  if (text.size() > 127) text.resize(127);
  return text;
}

}  // namespace

CVideoEncoderFilters::CVideoEncoderFilters() {
  WalkDeviceCategory(CLSID_VideoCompressorCategory, CLSCTX_INPROC_SERVER, [this](CategoryMoniker& compressor) {
    // Only a bag and a name read exactly S_OK list a compressor.
    if (compressor.bagResult != S_OK || compressor.nameResult != S_OK) return false;
    m_names.push_back(Utf16ToUtf8(compressor.name));
    NameRecord record{};
    std::u16string cut = Cut(compressor.name);
    std::copy(cut.begin(), cut.end(), record.begin());
    m_nameRecords.push_back(record);
    return false;
  });
}

CVideoEncoderFilters::~CVideoEncoderFilters() { ClearSelection(); }

HRESULT CVideoEncoderFilters::GetEncoderNames(std::vector<std::string>* names) const {
  if (names) *names = m_names;
  return S_OK;
}

HRESULT CVideoEncoderFilters::GetEncoderNameRecords(std::vector<NameRecord>* records) const {
  if (records) *records = m_nameRecords;
  return S_OK;
}

void CVideoEncoderFilters::ClearSelection() {
  m_filter = nullptr;
  m_name.clear();
}

HRESULT CVideoEncoderFilters::SelectEncoder(LPCWSTR name) {
  if (!name) return E_POINTER;
  ClearSelection();
  const std::u16string wanted = name;
  const std::string wantedNarrow = Narrow(wanted);
  HRESULT bound = E_FAIL;
  bool bagFailed = false;
  HRESULT hr = WalkDeviceCategory(CLSID_VideoCompressorCategory, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& c) {
    if (FAILED(c.bagResult)) {
      bagFailed = true;  // the search ends at a compressor whose bag does not open
      return true;
    }
    if (FAILED(c.nameResult)) return false;
    if (c.name != wanted && Narrow(c.name) != wantedNarrow) return false;
    bound = c.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
    m_name = Cut(c.name);
    return true;
  });
  if (FAILED(hr)) return hr;
  if (bagFailed || hr != S_OK) return E_FAIL;
  return bound;
}

HRESULT CVideoEncoderFilters::SelectEncoderA(const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = Cut(Utf8ToUtf16(name));
  return SelectEncoder(wide.c_str());
}

HRESULT CVideoEncoderFilters::SelectEncoderByIndex(int position) {
  if (position < 1 || position > GetEncoderCount()) return E_INVALIDARG;
  ClearSelection();
  // Every enumerated compressor counts, listed or not.
  std::u16string name;
  HRESULT hr = BindCategoryMonikerAt(CLSID_VideoCompressorCategory, position, &m_filter, &name);
  if (SUCCEEDED(hr)) m_name = Cut(name);
  return hr;
}
