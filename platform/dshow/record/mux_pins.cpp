/*
 * Connects a multiplexer's pins to its logic. Input pins pass samples and end of stream to the
 * shared sink together with their own index, once the base class or the streaming check has
 * agreed; the output pin offers one byte-stream type and negotiates its buffers.
 */
#include "platform/dshow/record/mux_pins.h"

#include "platform/dshow/core/codes.h"

CMuxInputPin::CMuxInputPin(const char* objectName, CBaseFilter* filter, IMuxInputSink* sink, int index,
                           CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(objectName, filter, lock, phr, name), m_sink(sink), m_index(index) {}

HRESULT CMuxInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Success codes other than S_OK stop here as well, so the sink never sees a sample the base
  // class turned away.
  if (hr != S_OK) return hr;
  return m_sink->ReceiveOn(m_index, sample);
}

HRESULT CMuxInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_sink->EndOfStreamOn(m_index);
}

CMuxOutputPin::CMuxOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR name, MuxOutputBuffers buffers)
    : CBaseOutputPin(objectName, filter, lock, phr, name), m_buffers(buffers) {}

HRESULT CMuxOutputPin::CheckMediaType(const CMediaType* pmt) {
  return *pmt->Type() == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMuxOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Stream);
  // The subtype comes from the derived class, but CheckMediaType compares only the major type, so
  // a peer may connect with another subtype.
  pMediaType->SetSubtype(&StreamSubtype());
  pMediaType->SetFormatType(&FORMAT_None);
  pMediaType->SetVariableSize();
  return S_OK;
}

HRESULT CMuxOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  ALLOCATOR_PROPERTIES want = *pProp, actual{};
  if (want.cBuffers < m_buffers.buffers) want.cBuffers = m_buffers.buffers;
  if (want.cbBuffer < m_buffers.bytes) want.cbBuffer = m_buffers.bytes;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // Buffers smaller than requested are accepted down to leastBytes: asking for 64 KB with a least
  // of 16 KB, a 32 KB allocator passes.
  return actual.cbBuffer < m_buffers.leastBytes ? E_FAIL : S_OK;
}
