#include "graph/core/video_encoder_filters.h"

#include <type_traits>

#include "graph/core/category_walk.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"

static_assert(std::is_same_v<CVideoEncoderFilters::NameRecord, CompressorNameRecord>);

CVideoEncoderFilters::CVideoEncoderFilters() {
  WalkDeviceCategory(CLSID_VideoCompressorCategory, CLSCTX_INPROC_SERVER, [this](CategoryMoniker& compressor) {
    // Only a bag and a name read exactly S_OK list a compressor.
    if (compressor.bagResult != S_OK || compressor.nameResult != S_OK) return false;
    m_names.push_back(Utf16ToUtf8(compressor.name));
    m_nameRecords.push_back(CompressorNameRecordOf(compressor.name));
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
  const std::string wantedNarrow = NarrowCompressorName(wanted);
  HRESULT bound = E_FAIL;
  bool bagFailed = false;
  HRESULT hr = WalkDeviceCategory(CLSID_VideoCompressorCategory, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& c) {
    if (FAILED(c.bagResult)) {
      bagFailed = true;  // the search ends at a compressor whose bag does not open
      return true;
    }
    if (FAILED(c.nameResult)) return false;
    if (c.name != wanted && NarrowCompressorName(c.name) != wantedNarrow) return false;
    bound = c.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
    m_name = CutCompressorName(c.name);
    return true;
  });
  if (FAILED(hr)) return hr;
  if (bagFailed || hr != S_OK) return E_FAIL;
  return bound;
}

HRESULT CVideoEncoderFilters::SelectEncoderA(const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = CutCompressorName(Utf8ToUtf16(name));
  return SelectEncoder(wide.c_str());
}

HRESULT CVideoEncoderFilters::SelectEncoderByIndex(int position) {
  if (position < 1 || position > GetEncoderCount()) return E_INVALIDARG;
  ClearSelection();
  // Only what the list shows counts, so position n binds the n-th listed compressor.
  HRESULT bound = E_FAIL;
  int counted = 0;
  HRESULT hr = WalkDeviceCategory(CLSID_VideoCompressorCategory, CLSCTX_INPROC_SERVER, [&](CategoryMoniker& c) {
    if (c.bagResult != S_OK || c.nameResult != S_OK) return false;
    if (++counted < position) return false;
    bound = c.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
    if (SUCCEEDED(bound)) m_name = CutCompressorName(c.name);
    return true;
  });
  return FAILED(hr) ? hr : bound;
}
