/*
 * Takes transport or program stream data and feeds it to the demultiplexer, which does the
 * parsing. The connection's subtype selects the parser before data flows. Receive and EndOfStream
 * run under the receive lock, which keeps parser state and routes to one thread at a time, while
 * the flush calls enter without it.
 */
#include "platform/dshow/stock/cmpeg2demuxinputpin.h"

#include "platform/dshow/stock/cmpeg2demultiplexer.h"

CMpeg2DemuxInputPin::CMpeg2DemuxInputPin(CMpeg2Demultiplexer* pFilter, CCritSec* pLock, CCritSec* pReceiveLock,
                                         HRESULT* phr)
    : CBaseInputPin("CMpeg2DemuxInputPin", pFilter, pLock, phr, u"MPEG-2 Stream"),
      m_pDemux(pFilter),
      m_pReceiveLock(pReceiveLock) {}

HRESULT CMpeg2DemuxInputPin::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != MEDIATYPE_Stream) return S_FALSE;
  if (*pmt->Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT || *pmt->Subtype() == KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT ||
      *pmt->Subtype() == MEDIASUBTYPE_MPEG2_PROGRAM)
    return S_OK;
  return S_FALSE;
}

// The mode is switched only after the base class has taken the type, so a failed call leaves the
// parser choice as it was.
HRESULT CMpeg2DemuxInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (SUCCEEDED(hr)) m_pDemux->SetProgramStream(*pmt->Subtype() == MEDIASUBTYPE_MPEG2_PROGRAM);
  return hr;
}

// Offers transport stream only, although CheckMediaType also accepts a program stream that
// upstream proposes.
HRESULT CMpeg2DemuxInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Stream);
  pMediaType->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  return S_OK;
}

HRESULT CMpeg2DemuxInputPin::Receive(IMediaSample* pSample) {
  // Held through parsing and the deliveries made from it, so a pin mapping change from another
  // thread waits for the buffer to finish.
  CAutoLock lock(m_pReceiveLock);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data)) || !data) return E_POINTER;
  LONG length = pSample->GetActualDataLength();
  if (length <= 0) return S_OK;
  // IsDiscontinuity answers no with S_FALSE, which is also a success code, hence the comparison
  // with S_OK.
  return m_pDemux->ProcessInput(data, static_cast<size_t>(length), pSample->IsDiscontinuity() == S_OK);
}

// Waits for a buffer in progress, then lets the demultiplexer send what it still holds before the
// end of stream.
HRESULT CMpeg2DemuxInputPin::EndOfStream() {
  CAutoLock lock(m_pReceiveLock);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pDemux->EndOfStreamInput();
}

// Must not take the receive lock here: a streaming thread may hold it while blocked downstream,
// and BeginFlushInput frees that thread before taking the lock itself.
HRESULT CMpeg2DemuxInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pDemux->BeginFlushInput();
}

// Outputs end their flush first, so they are ready when this pin accepts samples again.
HRESULT CMpeg2DemuxInputPin::EndFlush() {
  HRESULT hr = m_pDemux->EndFlushInput();
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT CMpeg2DemuxInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pDemux->NewSegmentInput(tStart, tStop, dRate);
}
