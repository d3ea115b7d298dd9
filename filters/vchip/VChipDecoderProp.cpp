#include "filters/vchip/VChipDecoderProp.h"

#include <new>

std::u16string GetRatingSystemName(INT system) {
  switch (system) {
    case 0:
      return u"MPAA";
    case 1:
      return u"US_TV";
    case 2:
      return u"Canadian_English";
    case 3:
      return u"Canadian_French";
    default:
      return u"Unknow";
  }
}

std::u16string GetRatingLevelName(INT system, INT level) {
  // By level, then system (MPAA, US TV, Canadian English, Canadian French).
  static const char16_t* const kNames[8][4] = {
      {u"", u"Not rated", u"Exempt", u"Exempt"},
      {u"G", u"TV-Y", u"C", u"G"},
      {u"PG", u"TV-Y7", u"C8+", u"8 ans +"},
      {u"PG-13", u"TV-G", u"G", u"13 ans +"},
      {u"R", u"TV-PG", u"PG", u"16 ans +"},
      {u"NC-17", u"TV-14", u"14+", u"18 ans +"},
      {u"X", u"TV-MA", u"18+", u""},
      {u"Not rated", u"Not rated", u"", u""},
  };
  if (system < 0 || system > 3 || level < 0 || level > 7) return u"UnKnown";
  return kNames[level][system];
}

std::u16string GetContentAdvisoryName(INT system, INT level, INT attributes) {
  if (system != 1) return u"None";
  // TV-Y7's fantasy violence comes from the decoder in the V bit.
  if ((attributes & 0x06) && level == 2) return u"FV";
  if (attributes & 0x04) return u"V";
  if (attributes & 0x10) return u"L";
  if (attributes & 0x08) return u"S";
  if (attributes & 0x20) return u"D";
  return u"None";
}

CUnknown* CVChipDecoderProp::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  CUnknown* page = new (std::nothrow) CVChipDecoderProp(pUnkOuter, phr);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CVChipDecoderProp::CVChipDecoderProp(IUnknown* pUnkOuter, HRESULT* phr) : CUnknown(nullptr, pUnkOuter) {
  if (phr) *phr = S_OK;
}

CVChipDecoderProp::~CVChipDecoderProp() {
  if (m_pDecoder) OnDisconnect();
}

HRESULT CVChipDecoderProp::OnConnect(IUnknown* pUnknown) {
  if (!pUnknown) return E_POINTER;
  IZelkVChipDecoder* decoder = nullptr;
  if (FAILED(pUnknown->QueryInterface(IID_IZelkVChipDecoder, reinterpret_cast<void**>(&decoder))) || !decoder)
    return E_NOINTERFACE;
  if (m_pDecoder) OnDisconnect();
  m_pDecoder = decoder;
  m_pDecoder->SetRatingCallback(&CVChipDecoderProp::OnRatingChanged, this);
  std::lock_guard<std::mutex> guard(m_lock);
  m_bActive = 0;
  return S_OK;
}

HRESULT CVChipDecoderProp::OnDisconnect() {
  if (!m_pDecoder) return E_UNEXPECTED;
  m_pDecoder->SetRatingCallback(nullptr, nullptr);
  m_pDecoder->Release();
  m_pDecoder = nullptr;
  return S_OK;
}

HRESULT CVChipDecoderProp::OnActivate() {
  INT system = 255, level = 255, attributes = 0;
  if (m_pDecoder) m_pDecoder->GetRating(&system, &level, &attributes);
  std::lock_guard<std::mutex> guard(m_lock);
  m_bActive = 1;
  m_nSystem = system;
  m_nLevel = level;
  m_nAttributes = attributes;
  Refresh();
  return S_OK;
}

HRESULT CVChipDecoderProp::OnDeactivate() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_bActive = 0;
  return S_OK;
}

INT CVChipDecoderProp::OnRatingChanged(INT* system, INT* level, INT* attributes, void* context) {
  auto* page = static_cast<CVChipDecoderProp*>(context);
  std::lock_guard<std::mutex> guard(page->m_lock);
  page->m_nSystem = *system;
  page->m_nLevel = *level;
  page->m_nAttributes = *attributes;
  page->Refresh();
  return 0;
}

std::u16string CVChipDecoderProp::FieldText(int fieldId) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (fieldId < kRatingSystemField || fieldId > kContentAdvisoryField) return {};
  return m_texts[fieldId - kRatingSystemField];
}

bool CVChipDecoderProp::IsActive() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bActive != 0;
}

void CVChipDecoderProp::Refresh() {
  m_texts[0] = GetRatingSystemName(m_nSystem);
  m_texts[1] = GetRatingLevelName(m_nSystem, m_nLevel);
  m_texts[2] = GetContentAdvisoryName(m_nSystem, m_nLevel, m_nAttributes);
}
