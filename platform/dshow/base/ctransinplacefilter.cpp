/*
 * Transforms a sample in its own buffer and delivers that same sample, so no output buffer is
 * requested or filled. Input and output therefore have to agree on type, and the output offers
 * just the type set on the input.
 */
#include "platform/dshow/base/ctransinplacefilter.h"

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"

CTransInPlaceFilter::CTransInPlaceFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT* phr)
    : CTransformFilter(pName, pUnk, clsid) {
  if (phr) *phr = S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
  HRESULT hr = Transform(pSample);
  if (hr == S_FALSE) {
    m_bSampleSkipped = true;
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  return m_pOutput->Deliver(pSample);
}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!(*mtIn == *mtOut)) {
    // A new type arriving mid-stream (a decoder's size change) passes through unchanged when
    // the filter downstream takes it too.
    IPin* downstream = m_pOutput ? m_pOutput->GetConnected() : nullptr;
    // With no peer downstream, differing types are refused; with one, its QueryAccept decides, and
    // CheckInputType still has the last word.
    if (!downstream || downstream->QueryAccept(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return CheckInputType(mtIn);
}

HRESULT CTransInPlaceFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // One type is on offer, at position 0; position 1 already ends the list.
  if (iPosition > 0 || !m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  // Samples pass through, so the output pool only mirrors the input's.
  ALLOCATOR_PROPERTIES want{1, 1, 1, 0};
  if (IMemAllocator* upstream = m_pInput->PeekAllocator()) upstream->GetProperties(&want);
  if (want.cBuffers < 1) want.cBuffers = 1;
  if (want.cbBuffer < 1) want.cbBuffer = 1;
  // The larger value wins for count and size separately: upstream 4 buffers of 1024 bytes and a
  // request for 2 of 4096 give 4 of 4096.
  if (pProp->cBuffers > want.cBuffers) want.cBuffers = pProp->cBuffers;
  if (pProp->cbBuffer > want.cbBuffer) want.cbBuffer = pProp->cbBuffer;
  ALLOCATOR_PROPERTIES actual;
  return pAlloc->SetProperties(&want, &actual);
}
