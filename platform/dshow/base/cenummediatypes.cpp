/*
 * Walks a pin's media types by asking the pin for one position at a time, with no list of its own.
 * Next compares the version taken at construction or Reset with the pin's current one, so a
 * changed list is reported and not walked from a stale position.
 */
#include "platform/dshow/base/cenummediatypes.h"

#include "platform/dshow/base/cbasepin.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* other)
    : m_pPin(pPin), m_Version(pPin->GetMediaTypeVersion()) {
  // A clone takes the source's version as well as its place, so a clone of an outdated enumerator
  // is outdated too.
  if (other) {
    m_Position = other->m_Position;
    m_Version = other->m_Version;
  }
  m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

HRESULT CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  if (cMediaTypes > 1 && !pcFetched) return E_INVALIDARG;
  if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cMediaTypes) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
    ++m_Position;
    AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
    if (!copy) break;
    // Each copy now belongs to the caller, who frees it with DeleteMediaType.
    ppMediaTypes[fetched++] = copy;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  while (cMediaTypes-- > 0) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
    ++m_Position;
  }
  return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new CEnumMediaTypes(m_pPin, this);
  e->AddRef();
  *ppEnum = e;
  return S_OK;
}
