#include "test_filters.h"

#include <chrono>
#include <cstring>

#include "platform/com/guid.h"

namespace {
DEFINE_GUID(CLSID_TimeShiftTestRenderer, 0x5A11D0C5, 0x0002, 0x4F00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31);
DEFINE_GUID(CLSID_TimeShiftTestSource, 0x5A11D0C5, 0x0003, 0x4F00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32);
}  // namespace

RecordingPin::RecordingPin(RecordingRenderer* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("RecordingPin", filter, lock, phr, u"In"), m_renderer(filter) {}

HRESULT RecordingPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  m_renderer->Add({RecordingRenderer::Event::kSample,
                   std::vector<BYTE>(data, data + sample->GetActualDataLength()),
                   sample->IsDiscontinuity() == S_OK});
  return S_OK;
}

HRESULT RecordingPin::EndOfStream() {
  m_renderer->SetEndOfStream();
  return S_OK;
}

HRESULT RecordingPin::BeginFlush() {
  m_renderer->Add({RecordingRenderer::Event::kFlush, {}, false});
  return CBaseInputPin::BeginFlush();
}

HRESULT RecordingPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (acceptReconnect && pConnector && pConnector == GetConnected() && pmt) {
    CMediaType mt(*pmt);
    return SetMediaType(&mt);
  }
  return CBaseInputPin::ReceiveConnection(pConnector, pmt);
}

RecordingRenderer::RecordingRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("RecordingRenderer", pUnk, &m_lock, CLSID_TimeShiftTestRenderer, phr) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<RecordingPin>(this, &m_lock, &hr);
}

void RecordingRenderer::Add(Event event) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_bytes += event.bytes.size();
  m_events.push_back(std::move(event));
  m_cv.notify_all();
}

void RecordingRenderer::SetEndOfStream() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_ended = true;
  m_cv.notify_all();
}

bool RecordingRenderer::WaitForBytes(size_t bytes) {
  std::unique_lock<std::mutex> hold(m_mutex);
  // A generous bound only so a broken filter fails the test instead of hanging it.
  return m_cv.wait_for(hold, std::chrono::seconds(30), [&] { return m_bytes >= bytes; });
}

bool RecordingRenderer::WaitForEnd() {
  std::unique_lock<std::mutex> hold(m_mutex);
  return m_cv.wait_for(hold, std::chrono::seconds(30), [&] { return m_ended; });
}

std::vector<RecordingRenderer::Event> RecordingRenderer::Events() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_events;
}

std::vector<BYTE> RecordingRenderer::AllBytes() {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::vector<BYTE> all;
  for (const auto& event : m_events) all.insert(all.end(), event.bytes.begin(), event.bytes.end());
  return all;
}

std::vector<BYTE> RecordingRenderer::LastBytes(size_t count) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::vector<BYTE> tail;
  for (auto it = m_events.rbegin(); it != m_events.rend() && tail.size() < count; ++it)
    tail.insert(tail.begin(), it->bytes.begin(), it->bytes.end());
  if (tail.size() > count) tail.erase(tail.begin(), tail.end() - static_cast<long>(count));
  return tail;
}

size_t RecordingRenderer::Bytes() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_bytes;
}

bool RecordingRenderer::Ended() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_ended;
}

ManualPin::ManualPin(ManualSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("ManualPin", filter, lock, phr, u"Out"), m_source(filter) {}

HRESULT ManualPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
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
  HRESULT hr = m_pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  std::memcpy(buffer, data, static_cast<size_t>(length));
  sample->SetActualDataLength(length);
  sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  hr = m_pin->Deliver(sample);
  sample->Release();
  return hr;
}

HRESULT ManualSource::PushAll(const std::vector<BYTE>& bytes, size_t sample) {
  for (size_t at = 0; at < bytes.size(); at += sample) {
    HRESULT hr = Push(bytes.data() + at, static_cast<LONG>(std::min(sample, bytes.size() - at)), false);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
