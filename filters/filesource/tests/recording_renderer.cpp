/*
 * Records what a source delivers so that a test can inspect it. The pin turns samples and flushes
 * into events for the renderer, which keeps them in arrival order under one mutex; end of stream
 * sets a flag instead of adding an event. The test thread blocks in WaitFor and then takes a copy
 * with Events.
 */
#include "recording_renderer.h"

#include <chrono>

#include "platform/com/guid.h"

namespace {
DEFINE_GUID(CLSID_RecordingRenderer, 0x5A11D0C5, 0x0001, 0x4F00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22);
}

RecordingPin::RecordingPin(RecordingRenderer* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("RecordingPin", filter, lock, phr, u"In"), m_renderer(filter) {}

HRESULT RecordingPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Any result but S_OK, such as S_FALSE during a flush, goes back unchanged and nothing is
  // recorded.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // The bytes are copied because the sample's buffer may be reused once Receive returns.
  m_renderer->Add({RecordingRenderer::Event::kSample,
                   std::vector<BYTE>(data, data + sample->GetActualDataLength())});
  return S_OK;
}

HRESULT RecordingPin::EndOfStream() {
  m_renderer->SetEndOfStream();
  return S_OK;
}

HRESULT RecordingPin::BeginFlush() {
  m_renderer->Add({RecordingRenderer::Event::kFlush, {}});
  return CBaseInputPin::BeginFlush();
}

RecordingRenderer::RecordingRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("RecordingRenderer", pUnk, &m_lock, CLSID_RecordingRenderer, phr) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<RecordingPin>(this, &m_lock, &hr);
}

void RecordingRenderer::Add(Event event) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (event.kind == Event::kSample) ++m_samples;
  m_events.push_back(std::move(event));
  m_cv.notify_all();
}

void RecordingRenderer::SetEndOfStream() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_ended = true;
  m_cv.notify_all();
}

// With endOfStream true the sample count is ignored. False means the time ran out first.
bool RecordingRenderer::WaitFor(size_t samples, bool endOfStream) {
  std::unique_lock<std::mutex> hold(m_mutex);
  // A generous bound only so a broken filter fails the test instead of hanging it.
  return m_cv.wait_for(hold, std::chrono::seconds(30),
                       [&] { return endOfStream ? m_ended : m_samples >= samples; });
}

std::vector<RecordingRenderer::Event> RecordingRenderer::Events() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_events;
}
