/*
 * Sends samples and stream events to the connected input pin. CheckConnect obtains that pin's
 * IMemInputPin, and CompleteConnect then uses it to settle on an allocator, so the two must run in
 * that order. Active commits the allocator before buffers are requested, and Inactive decommits
 * it. Samples travel through m_pInputPin, while end of stream, flush and segment calls go through
 * m_Connected.
 */
#include "platform/dshow/base/cbaseoutputpin.h"

#include "platform/dshow/base/cmemallocator.h"

CBaseOutputPin::CBaseOutputPin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  // An earlier connection attempt may have left an interface here; dropping it keeps repeated
  // attempts from leaking references.
  if (m_pInputPin) m_pInputPin->Release();
  m_pInputPin = nullptr;
  hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // The input pin may hold its own reference, so Release alone might not end the allocator's
    // use; Decommit also wakes a thread waiting in GetBuffer.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  HRESULT hr = S_OK;
  auto* allocator = new CMemAllocator("output allocator", nullptr, &hr);
  allocator->NonDelegatingAddRef();
  *ppAlloc = allocator;
  return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  if (!pPin) return E_POINTER;
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES prop{0, 0, 0, 0};
  // The result is ignored on purpose: an input pin without requirements may answer E_NOTIMPL, as
  // CBaseInputPin does, and prop then stays all zero.
  pPin->GetAllocatorRequirements(&prop);
  // Zero is not a usable alignment, so no preference becomes 1, meaning any address will do.
  if (prop.cbAlign == 0) prop.cbAlign = 1;
  // Sizes the allocator in *ppAlloc and hands it to the input pin; on failure lets it go.
  auto settle = [&](HRESULT hr) {
    // Guards against a call that reports success but supplies no allocator.
    if (SUCCEEDED(hr) && !*ppAlloc) hr = VFW_E_NO_ALLOCATOR;
    if (SUCCEEDED(hr)) {
      hr = DecideBufferSize(*ppAlloc, &prop);
      // On success the reference stays in *ppAlloc, which for CompleteConnect is m_pAllocator, and
      // BreakConnect releases it later.
      if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
    if (*ppAlloc) {
      (*ppAlloc)->Release();
      *ppAlloc = nullptr;
    }
    return hr;
  };
  // The input pin's own allocator first, else one of ours.
  if (settle(pPin->GetAllocator(ppAlloc)) == S_OK) return S_OK;
  // Reached when the first choice fails at any step. If the input pin's allocator cannot take the
  // chosen size, for example, it has been released and *ppAlloc is null again, so a new one goes
  // through the same steps; its error is the one returned.
  return settle(InitAllocator(ppAlloc));
}

HRESULT CBaseOutputPin::Active() {
  // CBaseFilter::Pause skips unconnected pins, so an optional output left open does not make the
  // filter fail here.
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  // May block until a buffer is free; the sample comes with a reference that the caller releases
  // after delivery.
  return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  // Runs the receiver on the calling thread and returns its answer unchanged. S_FALSE means it is
  // taking no more data, as during a flush, so a sending loop should test for S_OK and not just
  // for failure.
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(tStart, tStop, dRate);
}
