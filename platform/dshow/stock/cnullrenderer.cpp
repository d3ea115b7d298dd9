/*
 * Ends a stream by counting what arrives and telling the graph when it is over. An end of stream
 * is remembered in m_eosPending and becomes one EC_COMPLETE once the filter is running; a flush or
 * Stop forgets it. The flags are guarded by m_lock.
 */
#include "platform/dshow/stock/cnullrenderer.h"

#include "platform/dshow/stock/cnullrendererinputpin.h"

CNullRenderer::CNullRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("CNullRenderer", pUnk, &m_lock, CLSID_NullRenderer, phr) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<CNullRendererInputPin>(this, &m_lock, &hr);
}

CNullRenderer::~CNullRenderer() = default;

CUnknown* CNullRenderer::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CNullRenderer(pUnk, phr); }

CBasePin* CNullRenderer::GetPin(int n) { return n == 0 ? m_pin.get() : nullptr; }

// Needs no lock because the counters are atomic; a negative length adds no bytes.
void CNullRenderer::CountSample(LONG bytes) {
  ++m_samples;
  m_bytes += static_cast<ULONGLONG>(bytes > 0 ? bytes : 0);
}

void CNullRenderer::SendCompleteIfDue() {
  // The caller holds m_lock. m_completeSent keeps a pause and a second Run from reporting the same
  // end again.
  if (m_eosPending && !m_completeSent && m_State == State_Running) {
    m_completeSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
}

void CNullRenderer::OnEndOfStream() {
  CAutoLock lock(&m_lock);
  ++m_endOfStreams;
  m_eosPending = true;
  SendCompleteIfDue();
}

void CNullRenderer::OnBeginFlush() {
  CAutoLock lock(&m_lock);
  ++m_flushes;
  m_eosPending = false;
  m_completeSent = false;
}

HRESULT CNullRenderer::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  // The base call comes first because SendCompleteIfDue tests m_State.
  HRESULT hr = CBaseFilter::Run(tStart);
  // An end of stream that arrived while paused is reported now.
  if (SUCCEEDED(hr)) SendCompleteIfDue();
  return hr;
}

HRESULT CNullRenderer::Stop() {
  CAutoLock lock(&m_lock);
  m_eosPending = false;
  m_completeSent = false;
  return CBaseFilter::Stop();
}
