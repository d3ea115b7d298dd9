/*
 * Implements how two pins join, agree on a media type and part. Connect runs AgreeMediaType, which
 * feeds candidates through TryMediaTypes to AttemptConnection, and that calls the peer's
 * ReceiveConnection. Either half goes through the hooks in the order CheckConnect, CheckMediaType,
 * SetMediaType, CompleteConnect. A failed attempt ends in BreakConnect, so hooks must bear being
 * rolled back and run again for the next type. m_Connected is the counted link to the peer and the
 * mark of being connected.
 */
#include "platform/dshow/base/cbasepin.h"

#include <algorithm>
#include "platform/com/combase.h"
#include <cstring>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cenummediatypes.h"
#include "platform/com/comptr.h"

CBasePin::CBasePin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(pName ? pName : u""), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter) {
  if (phr) *phr = S_OK;
}

CBasePin::~CBasePin() {
  if (m_Connected) m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A reference to the pin counts on the filter, so holding a pin keeps its whole filter alive.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  if (pmt) {
    CMediaType partial(*pmt);
    return AgreeMediaType(pReceivePin, &partial);
  }
  return AgreeMediaType(pReceivePin, nullptr);
}

// A complete type is tried once, with no search. A missing or partial type starts two passes over
// the pins' lists, with pmt narrowing the candidates.
HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    ComPtr<IEnumMediaTypes> types;
    // With m_bTryMyTypesFirst false, pass 0 compares true with false, so the receiver's list goes
    // first, and pass 1 compares false with false, so this pin's list follows. Setting it to true
    // swaps them.
    bool mine = (pass == 0) == m_bTryMyTypesFirst;
    HRESULT hr = mine ? EnumMediaTypes(types.ReleaseAndGetAddressOf()) : pReceivePin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr) && types) {
      hr = TryMediaTypes(pReceivePin, pmt, types.Get());
      if (SUCCEEDED(hr)) return S_OK;
      if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) failure = hr;
    }
  }
  return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  pEnum->Reset();
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    if (pEnum->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) break;
    CMediaType candidate(*next);
    DeleteMediaType(next);
    if (pmt && !candidate.MatchesPartial(pmt)) continue;
    HRESULT hr = AttemptConnection(pReceivePin, &candidate);
    if (SUCCEEDED(hr)) return hr;
    // Plain refusals are not recorded, so a more telling code survives them: if one candidate
    // fails with VFW_E_NO_TRANSPORT and the next with E_FAIL, the caller gets VFW_E_NO_TRANSPORT.
    if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) failure = hr;
  }
  return failure;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  // Only S_OK accepts the type; S_FALSE or another success code becomes VFW_E_TYPE_NOT_ACCEPTED
  // below.
  if (hr == S_OK) {
    // The link is set before SetMediaType and ReceiveConnection, so the hooks and a peer calling
    // back already see it.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
      hr = pReceivePin->ReceiveConnection(this, pmt);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer has accepted by now and holds its own link, so it must be told to let go.
        pReceivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr)) {
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  // BreakConnect runs here with m_Connected already null, whereas DisconnectInternal calls it with
  // the link still set, so an override cannot count on either.
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  BreakConnect();
  return hr;
}

// The receiving half, reached from the other pin's AttemptConnection. It takes or refuses the one
// type given and does not search for another.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType mt(*pmt);
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_Connected = pConnector;
  m_Connected->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return hr;
}

HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

// Drops this side only; the peer needs its own Disconnect. It neither locks nor checks the state,
// so the caller sees to both. If BreakConnect fails, the link stays in place.
HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin) {
  if (!pPin) return E_POINTER;
  *pPin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!IsConnected()) {
    // Zeroed so that the caller is not left with stray pointers in a structure it may go on to
    // free.
    std::memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  m_pFilter->AddRef();
  std::memset(pInfo->achName, 0, sizeof(pInfo->achName));
  // Longer names are cut to MAX_PIN_NAME - 1 characters; the zeroed buffer supplies the
  // terminator.
  size_t n = std::min(m_pName.size(), static_cast<size_t>(MAX_PIN_NAME - 1));
  std::memcpy(pInfo->achName, m_pName.data(), n * sizeof(WCHAR));
  pInfo->dir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  // The caller frees this with CoTaskMemFree. The extra character is the terminator: a
  // three-letter name takes (3 + 1) * 2 = 8 bytes.
  auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((m_pName.size() + 1) * sizeof(WCHAR)));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, m_pName.c_str(), (m_pName.size() + 1) * sizeof(WCHAR));
  *Id = text;
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt(*pmt);
  HRESULT hr = CheckMediaType(&mt);
  return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new CEnumMediaTypes(this, nullptr);
  return GetInterface(e, reinterpret_cast<void**>(ppEnum));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT CBasePin::EndOfStream() { return S_OK; }

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBasePin::SetSink(IQualityControl* piqc) {
  m_pQSink = piqc;  // not counted, as the sink outlives the connection
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }
HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
// Anything but S_OK ends an enumeration, so a pin that keeps this default offers no types and
// depends on the peer's list.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }
