/*
 * Hands out a filter's pins by index, reading the count and the pins live from the filter. A
 * change in the pin version makes Next and Skip return VFW_E_ENUM_OUT_OF_SYNC until Reset takes
 * the new version and starts over.
 */
#include "platform/dshow/base/cenumpins.h"

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbasepin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins)
    : m_pFilter(pFilter), m_Version(pFilter->GetPinVersion()) {
  if (pEnumPins) {
    m_Position = pEnumPins->m_Position;
    m_Version = pEnumPins->m_Version;
  }
  m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

HRESULT CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  if (cPins > 1 && !pcFetched) return E_INVALIDARG;
  if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  int count = m_pFilter->GetPinCount();
  while (fetched < cPins && m_Position < count) {
    CBasePin* pin = m_pFilter->GetPin(m_Position++);
    // A null pin uses up its index but does not count as fetched.
    if (!pin) continue;
    ppPins[fetched] = pin;
    pin->AddRef();
    ++fetched;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cPins ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG cPins) {
  if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  int count = m_pFilter->GetPinCount();
  // A skip is all or nothing: with 3 pins and position 1, Skip(2) moves to 3, while Skip(3)
  // returns S_FALSE and stays at 1.
  if (static_cast<LONG>(cPins) > count - m_Position) return S_FALSE;
  m_Position += static_cast<int>(cPins);
  return S_OK;
}

HRESULT CEnumPins::Reset() {
  m_Version = m_pFilter->GetPinVersion();
  m_Position = 0;
  return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new CEnumPins(m_pFilter, this);
  e->AddRef();
  *ppEnum = e;
  return S_OK;
}
