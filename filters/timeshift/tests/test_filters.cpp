/*
 * Provides a source filter that delivers a sample only when the test calls Push, on the test's own
 * thread. On connection the pin offers the filter's single media type and asks for buffers of the
 * filter's size. Push then fills one of those buffers and hands it downstream, so the pin must be
 * connected and its allocator committed first. PushAll cuts a longer run of bytes into such
 * samples.
 */
#include "test_filters.h"

#include <cstring>

#include "platform/com/guid.h"

namespace {
DEFINE_GUID(CLSID_TimeShiftTestSource, 0x5A11D0C5, 0x0003, 0x4F00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32);
}  // namespace

ManualPin::ManualPin(ManualSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("ManualPin", filter, lock, phr, u"Out"), m_source(filter) {}

HRESULT ManualPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // This is a success code, so an enumerating caller has to compare for it; FAILED does not catch
  // the end of the list.
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pMediaType->InitMediaType();
  pMediaType->SetType(&m_source->m_major);
  pMediaType->SetSubtype(&m_source->m_sub);
  return S_OK;
}

HRESULT ManualPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  pProp->cBuffers = 4;
  pProp->cbBuffer = m_source->m_bufferSize;
  pProp->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pProp, &actual);
}

ManualSource::ManualSource(const GUID& major, const GUID& sub, LONG bufferSize, HRESULT* phr)
    : CBaseFilter("ManualSource", nullptr, &m_lock, CLSID_TimeShiftTestSource, phr),
      m_major(major),
      m_sub(sub),
      m_bufferSize(bufferSize) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<ManualPin>(this, &m_lock, &hr);
}

HRESULT ManualSource::Push(const BYTE* data, LONG length, bool discontinuity) {
  IMediaSample* sample = nullptr;
  // With no flags set the call waits for a free buffer, so a receiver that keeps all the samples
  // can hold up the test here.
  HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  // The caller keeps `length` within m_bufferSize, as agreed in DecideBufferSize.
  std::memcpy(buffer, data, static_cast<size_t>(length));
  sample->SetActualDataLength(length);
  sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  hr = m_pin->Deliver(sample);
  // Gives up only this reference; a receiver that keeps the sample holds its own.
  sample->Release();
  return hr;
}

// `sample` must be above zero. 1000 bytes in samples of 400 go out as 400, 400 and 200; only a
// failure code ends the run early, S_FALSE does not.
HRESULT ManualSource::PushAll(const std::vector<BYTE>& bytes, size_t sample) {
  for (size_t at = 0; at < bytes.size(); at += sample) {
    HRESULT hr = Push(bytes.data() + at, static_cast<LONG>(std::min(sample, bytes.size() - at)), false);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
