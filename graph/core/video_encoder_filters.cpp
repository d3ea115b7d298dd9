/*
 * Offers the video compressors by name and holds the one filter bound from them. Names, counts and
 * binding come from m_list, whose search options are fixed in the constructor. Selecting checks
 * the argument, clears the old choice, then lets m_list fill the filter and its name.
 */
#include "graph/core/video_encoder_filters.h"

#include <type_traits>

#include "platform/analog/analog_interfaces.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"

// GetEncoderNameRecords hands the list's records out without conversion, so both record types must
// be identical.
static_assert(std::is_same_v<CVideoEncoderFilters::NameRecord, CompressorNameRecord>);

CVideoEncoderFilters::CVideoEncoderFilters()
    : m_list({CLSID_VideoCompressorCategory, CLSCTX_INPROC_SERVER, /*anyBagFailureEndsSearch=*/false,
              /*nameEvenIfBindFails=*/true}) {}

CVideoEncoderFilters::~CVideoEncoderFilters() { ClearSelection(); }

HRESULT CVideoEncoderFilters::GetEncoderNames(std::vector<std::string>* names) const {
  if (!names) return S_OK;
  names->clear();
  for (const std::u16string& name : m_list.Names()) names->push_back(Utf16ToUtf8(name));
  return S_OK;
}

HRESULT CVideoEncoderFilters::GetEncoderNameRecords(std::vector<NameRecord>* records) const {
  if (records) *records = m_list.NameRecords();
  return S_OK;
}

void CVideoEncoderFilters::ClearSelection() {
  m_filter = nullptr;
  m_name.clear();
}

HRESULT CVideoEncoderFilters::SelectEncoder(LPCWSTR name) {
  if (!name) return E_POINTER;
  ClearSelection();
  return m_list.BindByName(name, &m_filter, &m_name);
}

HRESULT CVideoEncoderFilters::SelectEncoderA(const char* name) {
  if (!name) return E_POINTER;
  std::u16string wide = CutCompressorName(Utf8ToUtf16(name));
  return SelectEncoder(wide.c_str());
}

HRESULT CVideoEncoderFilters::SelectEncoderByIndex(int position) {
  // Checked before clearing, so a position outside 1 to the count keeps the current encoder.
  if (position < 1 || position > GetEncoderCount()) return E_INVALIDARG;
  ClearSelection();
  return m_list.BindByPosition(position, &m_filter, &m_name);
}
