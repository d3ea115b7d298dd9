/*
 * Sends one input stream down several branches, passing on the same samples rather than copies.
 * The input pin forwards streaming calls through ForEachConnectedOutput, which runs the matching
 * Deliver method on connected outputs. Between Active and Inactive an output normally hands these
 * calls to its own COutputQueue, so a slow branch has its own thread; with no queue it calls
 * downstream directly. The filter lock guards the pin list but is not held during a delivery, and
 * m_queueLock guards a pin's queue pointer.
 */
#include "platform/dshow/stock/cinftee.h"

#include <string>

#include "platform/dshow/stock/cteeinputpin.h"
#include "platform/dshow/stock/cteeoutputpin.h"

CInfTee::CInfTee(IUnknown* pUnk, HRESULT* phr) : CBaseFilter("CInfTee", pUnk, &m_lock, CLSID_InfTee, phr) {
  HRESULT hr = S_OK;
  m_input = std::make_unique<CTeeInputPin>(this, &m_lock, &hr);
  // The tee starts with one free output; OutputConnected adds the next when none is left.
  m_outputs.push_back(std::make_unique<CTeeOutputPin>(this, &m_lock, &hr, u"Output1"));
}

// Defined here because the header only forward-declares the pin classes, and unique_ptr needs the
// complete types to delete them.
CInfTee::~CInfTee() = default;

CUnknown* CInfTee::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CInfTee(pUnk, phr); }

int CInfTee::GetPinCount() {
  CAutoLock lock(&m_lock);
  return 1 + static_cast<int>(m_outputs.size());
}

// Pin 0 is the input and outputs follow from 1, so n = 2 gives m_outputs[1]. An index past the end
// gives null.
CBasePin* CInfTee::GetPin(int n) {
  CAutoLock lock(&m_lock);
  if (n == 0) return m_input.get();
  if (n < 1 || n > static_cast<int>(m_outputs.size())) return nullptr;
  return m_outputs[n - 1].get();
}

// Adds an output once all existing ones are connected. With three connected outputs the new pin is
// named "Output4".
void CInfTee::OutputConnected() {
  CAutoLock lock(&m_lock);
  for (auto& pin : m_outputs)
    if (!pin->IsConnected()) return;  // a free one is left
  HRESULT hr = S_OK;
  std::u16string name = u"Output";
  for (char c : std::to_string(m_outputs.size() + 1)) name.push_back(static_cast<char16_t>(c));
  m_outputs.push_back(std::make_unique<CTeeOutputPin>(this, &m_lock, &hr, name.c_str()));
  // Tells pin enumerators that the list they hold is out of date.
  IncrementPinVersion();
}

// Returns the first failure but still visits the remaining outputs: S_OK, E_FAIL, S_OK gives
// E_FAIL. Success codes such as S_FALSE are not reported.
template <class F>
HRESULT CInfTee::ForEachConnectedOutput(F f) {
  HRESULT result = S_OK;
  size_t count;
  {
    CAutoLock lock(&m_lock);
    // The count is fixed before the walk, so a pin added meanwhile is not visited.
    count = m_outputs.size();
  }
  for (size_t i = 0; i < count; ++i) {
    CTeeOutputPin* pin;
    {
      CAutoLock lock(&m_lock);
      // Looked up again under the lock each time, as a push_back may move the vector's storage.
      // The lock is released before f runs, because a delivery can block.
      pin = m_outputs[i].get();
    }
    if (!pin->IsConnected()) continue;
    HRESULT hr = f(pin);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

// The pins' streaming calls, here so that they see the template above.

CTeeInputPin::CTeeInputPin(CInfTee* pTee, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin("CTeeInputPin", pTee, pLock, phr, u"Input"), m_pTee(pTee) {}

HRESULT CTeeInputPin::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT CTeeInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // S_FALSE, as during a flush, also stops here, so the sample reaches no branch.
  if (hr != S_OK) return hr;
  // One branch refusing (stopping, flushing) does not starve the others.
  m_pTee->ForEachConnectedOutput([&](CTeeOutputPin* pin) { return pin->Deliver(pSample); });
  return S_OK;
}

HRESULT CTeeInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pTee->ForEachConnectedOutput([](CTeeOutputPin* pin) { return pin->DeliverEndOfStream(); });
}

// The input starts refusing samples before the branches flush, so no new data follows the flush
// downstream.
HRESULT CTeeInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pTee->ForEachConnectedOutput([](CTeeOutputPin* pin) { return pin->DeliverBeginFlush(); });
}

// Reverse order of BeginFlush: the branches leave the flush before the input accepts samples
// again.
HRESULT CTeeInputPin::EndFlush() {
  HRESULT hr = m_pTee->ForEachConnectedOutput([](CTeeOutputPin* pin) { return pin->DeliverEndFlush(); });
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT CTeeInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTee->ForEachConnectedOutput(
      [&](CTeeOutputPin* pin) { return pin->DeliverNewSegment(tStart, tStop, dRate); });
}

CTeeOutputPin::CTeeOutputPin(CInfTee* pTee, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin("CTeeOutputPin", pTee, pLock, phr, pName), m_pTee(pTee) {}

// Only major type and subtype are compared with the input's, not the format block. Without an
// input connection there is nothing to compare with, so the output cannot connect first.
HRESULT CTeeOutputPin::CheckMediaType(const CMediaType* pmt) {
  CTeeInputPin* input = m_pTee->Input();
  if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
  const CMediaType& in = input->CurrentMediaType();
  return *pmt->Type() == in.majortype && *pmt->Subtype() == in.subtype ? S_OK : S_FALSE;
}

HRESULT CTeeOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CTeeInputPin* input = m_pTee->Input();
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0 || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = input->CurrentMediaType();
  return S_OK;
}

HRESULT CTeeOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  // Branches get the input's samples themselves; this pool only satisfies the protocol.
  ALLOCATOR_PROPERTIES want = *pProp, actual;
  // Raises zero requests to one and keeps larger ones: 0 buffers of 4096 bytes becomes 1 of 4096.
  if (want.cBuffers < 1) want.cBuffers = 1;
  if (want.cbBuffer < 1) want.cbBuffer = 1;
  return pAlloc->SetProperties(&want, &actual);
}

HRESULT CTeeOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  if (SUCCEEDED(hr)) m_pTee->OutputConnected();
  return hr;
}

HRESULT CTeeOutputPin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr) || !IsConnected()) return hr;
  HRESULT queueResult = S_OK;
  // FALSE, TRUE turns off the queue's automatic choice and always gives it a worker thread. If
  // building it fails, m_queue stays null and the Deliver methods go direct.
  auto queue = std::make_shared<COutputQueue>(GetConnected(), &queueResult, FALSE, TRUE);
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_queue = SUCCEEDED(queueResult) ? std::move(queue) : nullptr;
  return hr;
}

HRESULT CTeeOutputPin::Inactive() {
  // Downstream has stopped first, so the queue's thread is free to end (here, or after a
  // delivery still under way lets it go).
  std::shared_ptr<COutputQueue> queue;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Only the swap happens under the lock. Destroying the queue can wait for its thread, and
    // Queue() must not be held up by that.
    queue.swap(m_queue);
  }
  queue.reset();
  return CBaseOutputPin::Inactive();
}

// Returns a shared copy, so a caller's queue stays alive until its call ends even if Inactive
// takes it away meanwhile.
std::shared_ptr<COutputQueue> CTeeOutputPin::Queue() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return m_queue;
}

HRESULT CTeeOutputPin::Deliver(IMediaSample* pSample) {
  const auto queue = Queue();
  if (!queue) return CBaseOutputPin::Deliver(pSample);
  pSample->AddRef();  // the queue takes this reference
  return queue->Receive(pSample);
}

// The queue sends the end of stream after the samples already in it; S_OK here means queued, not
// delivered.
HRESULT CTeeOutputPin::DeliverEndOfStream() {
  const auto queue = Queue();
  if (!queue) return CBaseOutputPin::DeliverEndOfStream();
  queue->EOS();
  return S_OK;
}

HRESULT CTeeOutputPin::DeliverBeginFlush() {
  const auto queue = Queue();
  if (!queue) return CBaseOutputPin::DeliverBeginFlush();
  queue->BeginFlush();
  return S_OK;
}

HRESULT CTeeOutputPin::DeliverEndFlush() {
  const auto queue = Queue();
  if (!queue) return CBaseOutputPin::DeliverEndFlush();
  queue->EndFlush();
  return S_OK;
}

HRESULT CTeeOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  const auto queue = Queue();
  if (!queue) return CBaseOutputPin::DeliverNewSegment(tStart, tStop, dRate);
  queue->NewSegment(tStart, tStop, dRate);
  return S_OK;
}
