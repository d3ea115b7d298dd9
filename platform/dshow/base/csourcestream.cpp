/*
 * Runs the pin's streaming thread, which takes an empty sample, has FillBuffer fill it and
 * delivers it downstream. Active starts the thread, and Inactive or the destructor ends it through
 * m_stopRequested. Setting the flag alone is not enough, since the thread may be waiting for a
 * buffer, so the allocator is released before the join.
 */
#include "platform/dshow/base/csourcestream.h"

#include "platform/dshow/base/csource.h"

CSourceStream::CSourceStream(const char* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms) {
  HRESULT hr = pms->AddPin(this);
  if (phr && FAILED(hr)) *phr = hr;
}

CSourceStream::~CSourceStream() {
  m_stopRequested = true;
  if (m_pAllocator) m_pAllocator->Decommit();
  if (m_thread.joinable()) m_thread.join();
  m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::Active() {
  // A thread that ended by itself stays joinable until Inactive joins it, so restarting needs
  // Inactive first.
  if (m_thread.joinable()) return S_FALSE;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  m_stopRequested = false;
  m_thread = std::thread([this] { ThreadProc(); });
  return S_OK;
}

HRESULT CSourceStream::Inactive() {
  // Set first, so that a failed GetDeliveryBuffer is taken as a normal stop.
  m_stopRequested = true;
  HRESULT hr = CBaseOutputPin::Inactive();  // wakes a thread waiting in GetDeliveryBuffer
  if (m_thread.joinable()) m_thread.join();
  return hr;
}

bool CSourceStream::CheckRequest(Command* pCom) {
  if (!m_stopRequested) return false;
  if (pCom) *pCom = CMD_STOP;
  return true;
}

void CSourceStream::ThreadProc() {
  if (FAILED(OnThreadCreate())) {
    // OnThreadDestroy runs even when OnThreadCreate failed, so an override must cope with a
    // half-finished setup.
    OnThreadDestroy();
    return;
  }
  if (SUCCEEDED(OnThreadStartPlay())) DoBufferProcessingLoop();
  OnThreadDestroy();
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  while (!m_stopRequested) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample) return m_stopRequested ? S_OK : hr;
    hr = FillBuffer(sample);
    if (hr == S_OK) {
      hr = Deliver(sample);
      sample->Release();
      if (hr != S_OK) return S_OK;  // downstream refused: it is stopping or failed, and says so itself
    } else if (hr == S_FALSE) {
      sample->Release();
      DeliverEndOfStream();
      return S_OK;
    } else {
      // Any result besides S_OK and S_FALSE ends here, other success codes included: the stream is
      // closed downstream before the error is reported.
      sample->Release();
      DeliverEndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
  return S_OK;
}

HRESULT CSourceStream::GetMediaType(CMediaType*) { return E_UNEXPECTED; }

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // This is a success code, so callers must compare with S_OK and not only test for failure.
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pMediaType);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
  CMediaType mine;
  if (FAILED(GetMediaType(&mine))) return E_FAIL;
  return mine == *pMediaType ? S_OK : E_FAIL;
}
