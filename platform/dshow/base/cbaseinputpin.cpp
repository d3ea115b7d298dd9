/*
 * Takes samples from the connected output pin and decides whether each may be processed. While
 * connecting, the two pins agree on an allocator through GetAllocator and NotifyAllocator, and the
 * pin keeps a counted reference to it until BreakConnect. During streaming, Receive asks
 * CheckStreaming first, which looks at the stopped state, the flushing flag and the run-time error
 * flag. A refused format change sets the error flag, and EndFlush, Active or Inactive clears it.
 */
#include "platform/dshow/base/cbaseinputpin.h"

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cmemallocator.h"

CBaseInputPin::CBaseInputPin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator("input allocator", nullptr, &hr);
    // This reference belongs to the pin; the AddRef below adds a separate one for the caller.
    allocator->NonDelegatingAddRef();
    m_pAllocator = allocator;
  }
  m_pAllocator->AddRef();
  *ppAllocator = m_pAllocator;
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (!pAllocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The output pin often hands back the allocator it got from GetAllocator, so the new reference
  // is taken before the old one is dropped.
  pAllocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = pAllocator;
  m_bReadOnly = bReadOnly != FALSE;
  return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // Tested before the error flag: a pin that is both flushing and in error answers S_FALSE.
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // Compares with S_OK rather than using FAILED, because S_FALSE during a flush must also turn the
  // sample away.
  if (hr != S_OK) return hr;
  // A sample that carries a new type must carry one this pin takes.
  AM_MEDIA_TYPE* changed = nullptr;
  if (pSample->GetMediaType(&changed) == S_OK && changed) {
    CMediaType mt(*changed);
    DeleteMediaType(changed);
    hr = CheckMediaType(&mt);
    // S_FALSE from CheckMediaType is a refusal too. The flag then makes later samples fail with
    // VFW_E_RUNTIME_ERROR, so the graph is told of the abort once rather than for each sample.
    if (hr != S_OK) {
      m_bRunTimeError = true;
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
    SetMediaType(&mt);
  }
  return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (!pSamples || !nSamplesProcessed) return E_POINTER;
  HRESULT hr = S_OK;
  *nSamplesProcessed = 0;
  while (nSamples-- > 0) {
    // The processed count doubles as the index. With three samples and S_FALSE on the second, the
    // count stays 1 and S_FALSE is returned; with none, the result is S_OK.
    hr = Receive(pSamples[*nSamplesProcessed]);
    if (hr != S_OK) break;
    ++*nSamplesProcessed;
  }
  return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  // Decommit comes before Release because the output pin may still hold the same allocator, which
  // would then outlive this reference.
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Active() {
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  // Unblocks an upstream thread waiting for one of our buffers.
  if (m_pAllocator) m_pAllocator->Decommit();
  m_bFlushing = false;
  return S_OK;
}

HRESULT CBaseInputPin::PassNotify(Quality& q) {
  // A sink set explicitly replaces the upstream route entirely, even if its Notify fails.
  if (m_pQSink) return m_pQSink->Notify(m_pFilter, q);
  if (!m_Connected) return VFW_E_NOT_FOUND;
  IQualityControl* upstream = nullptr;
  if (FAILED(m_Connected->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&upstream))) || !upstream)
    return VFW_E_NOT_FOUND;
  HRESULT hr = upstream->Notify(m_pFilter, q);
  upstream->Release();
  return hr;
}
