/*
 * Watches a stream in place: Transform copies the data or calls the application back, and Receive,
 * which wraps it, ends the stream after one sample in one-shot mode. Settings may change on
 * another thread while samples arrive, so both sides share them under m_grabLock. The lock is let
 * go before the base filter's Receive and Stop and before the callback, which may therefore call
 * the setters.
 */
#include "platform/dshow/stock/csamplegrabber.h"

#include <cstring>

#include "platform/dshow/base/ctransforminputpin.h"

CSampleGrabber::CSampleGrabber(IUnknown* pUnk, HRESULT* phr)
    : CTransInPlaceFilter("CSampleGrabber", pUnk, CLSID_SampleGrabber, phr) {}

CSampleGrabber::~CSampleGrabber() {
  if (m_callback) m_callback->Release();
}

CUnknown* CSampleGrabber::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CSampleGrabber(pUnk, phr); }

HRESULT CSampleGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISampleGrabber) return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSampleGrabber::SetOneShot(BOOL OneShot) {
  CAutoLock lock(&m_grabLock);
  m_oneShot = OneShot != FALSE;
  // Rearms the shot, so a repeated call lets one more sample through.
  m_shotTaken = false;
  return S_OK;
}

HRESULT CSampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pType) {
  CAutoLock lock(&m_grabLock);
  if (pType)
    m_wanted = *pType;
  else
    m_wanted.InitMediaType();  // no major type: every type
  return S_OK;
}

HRESULT CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType) {
  if (!pType) return E_POINTER;
  if (!InputPin() || !InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The copy has a format block of its own, which the caller has to free.
  return CopyMediaType(pType, &InputPin()->CurrentMediaType());
}

HRESULT CSampleGrabber::SetBufferSamples(BOOL BufferThem) {
  CAutoLock lock(&m_grabLock);
  m_buffer = BufferThem != FALSE;
  return S_OK;
}

HRESULT CSampleGrabber::GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) {
  if (!pBufferSize) return E_POINTER;
  CAutoLock lock(&m_grabLock);
  if (!m_buffer) return E_INVALIDARG;
  // Buffering is on, but no sample has been copied yet.
  if (!m_haveBuffer) return VFW_E_WRONG_STATE;
  LONG size = static_cast<LONG>(m_lastBuffer.size());
  // A null pBuffer asks for the size alone.
  if (!pBuffer) {
    *pBufferSize = size;
    return S_OK;
  }
  // Sizes are in bytes although pBuffer points to LONG. With 1,000 bytes held and 800 offered, the
  // call fails and leaves *pBufferSize at 800.
  if (*pBufferSize < size) return E_OUTOFMEMORY;
  std::memcpy(pBuffer, m_lastBuffer.data(), m_lastBuffer.size());
  *pBufferSize = size;
  return S_OK;
}

HRESULT CSampleGrabber::GetCurrentSample(IMediaSample** ppSample) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  return E_NOTIMPL;
}

HRESULT CSampleGrabber::SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) {
  // 0 selects SampleCB and 1 selects BufferCB in Transform.
  if (WhichMethodToCallback != 0 && WhichMethodToCallback != 1) return E_INVALIDARG;
  CAutoLock lock(&m_grabLock);
  // AddRef comes before Release so that setting the same callback again cannot destroy it in
  // between.
  if (pCallback) pCallback->AddRef();
  if (m_callback) m_callback->Release();
  m_callback = pCallback;
  m_callbackMethod = WhichMethodToCallback;
  return S_OK;
}

HRESULT CSampleGrabber::CheckInputType(const CMediaType* mtIn) {
  CAutoLock lock(&m_grabLock);
  if (m_wanted.majortype == GUID_NULL) return S_OK;
  return mtIn->MatchesPartial(&m_wanted) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSampleGrabber::Receive(IMediaSample* pSample) {
  {
    CAutoLock lock(&m_grabLock);
    // Once the shot is taken, samples are turned away until SetOneShot or Stop clears m_shotTaken.
    if (m_oneShot && m_shotTaken) return S_FALSE;
  }
  HRESULT hr = CTransInPlaceFilter::Receive(pSample);
  bool complete = false;
  {
    CAutoLock lock(&m_grabLock);
    // Tested again because SetOneShot may have run while the lock was free.
    if (m_oneShot && !m_shotTaken) {
      m_shotTaken = true;
      complete = true;
    }
  }
  if (complete) {
    // One sample was wanted: end this stream for the graph.
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_FALSE;
  }
  return hr;
}

HRESULT CSampleGrabber::Transform(IMediaSample* pSample) {
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  LONG size = pSample->GetActualDataLength();
  ISampleGrabberCB* callback = nullptr;
  LONG method = 0;
  {
    CAutoLock lock(&m_grabLock);
    if (m_buffer) {
      m_lastBuffer.assign(data, data + (size > 0 ? size : 0));
      m_haveBuffer = true;
    }
    callback = m_callback;
    method = m_callbackMethod;
    // A reference for this call: SetCallback may replace and release the callback while it runs
    // outside the lock.
    if (callback) callback->AddRef();
  }
  if (callback) {
    REFERENCE_TIME start = 0, stop = 0;
    // Reference time counts units of 100 ns, so a start of 25,000,000 is passed as 2.5 seconds; if
    // GetTime fails, 0 is passed.
    double seconds = SUCCEEDED(pSample->GetTime(&start, &stop)) ? static_cast<double>(start) / 1e7 : 0.0;
    if (method == 0)
      callback->SampleCB(seconds, pSample);
    else
      callback->BufferCB(seconds, data, size);
    callback->Release();
  }
  return S_OK;
}

HRESULT CSampleGrabber::Stop() {
  {
    CAutoLock lock(&m_grabLock);
    // Rearms the shot for the next run. The last buffer is kept and can still be read after
    // stopping.
    m_shotTaken = false;
  }
  return CTransInPlaceFilter::Stop();
}
