/*
 * Feeds CNullRenderer: samples the base pin accepts are counted, and end of stream and flush are
 * passed on to the filter.
 */
#include "platform/dshow/stock/cnullrendererinputpin.h"

#include "platform/dshow/stock/cnullrenderer.h"

CNullRendererInputPin::CNullRendererInputPin(CNullRenderer* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin("CNullRendererInputPin", pFilter, pLock, phr, u"In"), m_pRenderer(pFilter) {}

HRESULT CNullRendererInputPin::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT CNullRendererInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // S_FALSE is a success code too, but such a sample is handed back uncounted.
  if (hr != S_OK) return hr;
  m_pRenderer->CountSample(pSample->GetActualDataLength());
  return S_OK;
}

HRESULT CNullRendererInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_pRenderer->OnEndOfStream();
  return S_OK;
}

HRESULT CNullRendererInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  // The renderer forgets its end of stream even if the base call failed.
  m_pRenderer->OnBeginFlush();
  return hr;
}
