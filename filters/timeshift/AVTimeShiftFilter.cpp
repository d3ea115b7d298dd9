/*
 * Carries a transport stream from the input pin through the time-shift engine to the output pin.
 * Receive hands each sample to ReceiveSample, which writes it to the engine; the engine hands
 * blocks back through OnShifterData, and DeliverChunk copies them into samples for the output
 * queue. Three locks divide the work: the filter lock guards state changes, the receive lock keeps
 * writes apart from starting and stopping the engine, and the queue lock guards the output queue.
 * The pins are built together on first need, and m_stopping makes the callback refuse data once a
 * stop begins.
 */
#include "filters/timeshift/AVTimeShiftFilter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/clock.h"

// ---- input pin ----

CAVTimeShiftInputPin::CAVTimeShiftInputPin(CAVTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("CAVTimeShiftInputPin", filter, lock, phr, u"Input"), m_pTimeShift(filter) {}

// Accepting a type also stores it on the pin. The test is for S_OK exactly, since
// CheckTransportType refuses with S_FALSE, which SUCCEEDED would let through.
HRESULT CAVTimeShiftInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTimeShift->CheckTransportType(pmt);
  return hr == S_OK ? SetMediaType(pmt) : hr;
}

// The order decides which answer a caller gets when several hold: a missing output connection
// comes before a flush, and a flush before the stopped state.
HRESULT CAVTimeShiftInputPin::CheckStreaming() {
  if (!m_pTimeShift->OutputPin() || !m_pTimeShift->OutputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (m_bFlushing) return S_FALSE;
  if (m_pTimeShift->IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

// The receive lock keeps this flush of pending data from running in the middle of a write by
// ReceiveSample.
HRESULT CAVTimeShiftInputPin::EndOfStream() {
  CAutoLock receive(m_pTimeShift->ReceiveLock());
  HRESULT hr = CheckStreaming();
  // The end never goes downstream, but the last packets must not wait in the cache for ever.
  if (hr == S_OK) m_pTimeShift->Engine()->FlushPending();
  return hr;
}

// The input pin goes into its flushing state first, so CheckStreaming already answers S_FALSE by
// the time downstream is told to drop its data.
HRESULT CAVTimeShiftInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  if (!IsConnected() || !m_pTimeShift->OutputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTimeShift->OutputPin()->DeliverBeginFlush();
}

// The reverse of BeginFlush: downstream leaves the flush first, and only then does the input pin,
// so nothing new is accepted while downstream is still flushing.
HRESULT CAVTimeShiftInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  if (!IsConnected() || !m_pTimeShift->OutputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_pTimeShift->OutputPin()->DeliverEndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

HRESULT CAVTimeShiftInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTimeShift->OutputPin()->DeliverNewSegment(tStart, tStop, dRate);
}

// The engine learns the upstream sample size here. An allocator that cannot report its properties
// is still accepted, and the engine then keeps the size it had.
HRESULT CAVTimeShiftInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (FAILED(CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly))) return S_FALSE;
  ALLOCATOR_PROPERTIES props{};
  if (FAILED(pAllocator->GetProperties(&props))) return S_OK;
  return m_pTimeShift->Engine()->SetInputBufferSize(props.cbBuffer);
}

HRESULT CAVTimeShiftInputPin::Receive(IMediaSample* pSample) { return m_pTimeShift->ReceiveSample(pSample); }

// ---- output pin ----

CAVTimeShiftOutputPin::CAVTimeShiftOutputPin(CAVTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("CAVTimeShiftOutputPin", filter, lock, phr, u"Output"), m_pTimeShift(filter) {}

// Taking the lock waits for a delivery that is still inside the queue on another thread.
CAVTimeShiftOutputPin::~CAVTimeShiftOutputPin() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  m_queue.reset();
}

HRESULT CAVTimeShiftOutputPin::Active() {
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    // A queue that already exists is kept, so a second activation does not lose samples waiting in
    // it.
    if (IsConnected() && !m_queue) {
      HRESULT hr = S_OK;
      // Automatic choice is off and queueing is on, so samples go downstream on the queue's own
      // thread; a batch size of 1 passes them on singly.
      auto queue = std::unique_ptr<COutputQueue>(
          new (std::nothrow) COutputQueue(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, 10, 0));
      if (!queue) return E_OUTOFMEMORY;
      if (FAILED(hr)) return hr;
      m_queue = std::move(queue);
    }
  }
  CBaseOutputPin::Active();
  return S_OK;
}

// Drops the queue before the base class decommits the allocator, so samples waiting in it are
// given back. Later deliveries find no queue and take the base class path.
HRESULT CAVTimeShiftOutputPin::Inactive() {
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    m_queue.reset();
  }
  CBaseOutputPin::Inactive();
  return S_OK;
}

HRESULT CAVTimeShiftOutputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTimeShift->CheckTransportType(pmt);
  return hr == S_OK ? SetMediaType(pmt) : hr;
}

// Offers one type at position 0, the one the input pin was connected with, so the output has
// nothing to offer until the input is connected.
HRESULT CAVTimeShiftOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CAVTimeShiftInputPin* input = m_pTimeShift->InputPin();
  if (!input || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  AM_MEDIA_TYPE mt{};
  HRESULT hr = input->ConnectionMediaType(&mt);
  if (FAILED(hr)) return hr;
  *pMediaType = mt;
  // ConnectionMediaType gave mt a format block of its own and the assignment copied it, so this
  // one has to be freed here.
  FreeMediaType(mt);
  return S_OK;
}

HRESULT CAVTimeShiftOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  // Our own needs replace the downstream pin's.
  pProp->cBuffers = kBufferCount;
  // At the initial size this asks for 100 buffers of 204800 bytes, 20480000 in all. An allocator
  // may settle on another size, which is why DeliverChunk asks each sample for its own.
  pProp->cbBuffer = m_bufferSize;
  pProp->cbAlign = 1;
  pProp->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  pAlloc->SetProperties(pProp, &actual);
  return S_OK;
}

HRESULT CAVTimeShiftOutputPin::Deliver(IMediaSample* pSample) {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_queue) return CBaseOutputPin::Deliver(pSample);
  // The queue releases a sample when it is done with it, while the caller still releases its own
  // reference, so the queue needs one more.
  pSample->AddRef();
  return m_queue->Receive(pSample);
}

HRESULT CAVTimeShiftOutputPin::DeliverEndOfStream() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_queue) return CBaseOutputPin::DeliverEndOfStream();
  // The end is queued behind the samples already waiting, so downstream sees it after them.
  m_queue->EOS();
  return S_OK;
}

HRESULT CAVTimeShiftOutputPin::DeliverBeginFlush() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_queue) return CBaseOutputPin::DeliverBeginFlush();
  m_queue->BeginFlush();
  return S_OK;
}

HRESULT CAVTimeShiftOutputPin::DeliverEndFlush() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_queue) return CBaseOutputPin::DeliverEndFlush();
  m_queue->EndFlush();
  return S_OK;
}

HRESULT CAVTimeShiftOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (!m_queue) return CBaseOutputPin::DeliverNewSegment(tStart, tStop, dRate);
  m_queue->NewSegment(tStart, tStop, dRate);
  return S_OK;
}

// Quality messages go to the filter upstream of the input pin, because this filter does not set
// the pace itself. Any answer but S_FALSE, errors included, is final; S_FALSE or no quality
// interface leads on to PassNotify.
HRESULT CAVTimeShiftOutputPin::Notify(IBaseFilter*, Quality q) {
  CAVTimeShiftInputPin* input = m_pTimeShift->InputPin();
  IPin* upstream = input ? input->GetConnected() : nullptr;
  IQualityControl* control = nullptr;
  if (upstream && SUCCEEDED(upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&control))) &&
      control) {
    const HRESULT hr = control->Notify(m_pTimeShift, q);
    control->Release();
    if (hr != S_FALSE) return hr;
  }
  // The input pin's standard pass-on: its quality sink, else upstream as above.
  return input ? input->PassNotify(q) : VFW_E_NOT_FOUND;
}

// With room for 204800 bytes, a block of 500000 goes out as samples of 204800, 204800 and 90400.
// When a buffer cannot be had or a delivery fails, the rest of the block is dropped.
void CAVTimeShiftOutputPin::DeliverChunk(const BYTE* data, LONG length, bool discontinuity) {
  // A block longer than the samples downstream agreed to (it may refuse to reconnect with
  // larger ones) goes on as several samples; the break belongs to the first.
  while (data && length > 0) {
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return;
    BYTE* buffer = nullptr;
    // m_bufferSize may already have been raised while the allocator still hands out samples of the
    // old size, so the smaller of the two limits the copy.
    const LONG room = std::min<LONG>(m_bufferSize, sample->GetSize());
    if (FAILED(sample->GetPointer(&buffer)) || !buffer || room <= 0) {
      sample->Release();
      return;
    }
    const LONG piece = std::min(length, room);
    std::memcpy(buffer, data, static_cast<size_t>(piece));
    sample->SetActualDataLength(piece);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    const HRESULT hr = Deliver(sample);
    // Gives up only this function's reference; a queued sample lives on through the one Deliver
    // added.
    sample->Release();
    if (hr != S_OK) return;  // downstream is stopping or failed
    data += piece;
    length -= piece;
    discontinuity = false;
  }
}

// ---- filter ----

CUnknown* CAVTimeShiftFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAVTimeShiftFilter(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CAVTimeShiftFilter::CAVTimeShiftFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CAVTimeShiftFilter", pUnkOuter, &m_lock, CLSID_AVTimeShiftFilter, phr) {
  m_engine = new (std::nothrow) CZelkTimeShifter(GetOwner());
  // Without an engine the object still exists, so the destructor and the interface query test
  // m_engine for null.
  if (!m_engine) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  m_engine->SetDeliveryCallback(&CAVTimeShiftFilter::OnShifterData, this);
}

// The engine is stopped before the pins go, because its callback delivers through m_output. The
// flag makes callbacks refuse data in the meantime.
CAVTimeShiftFilter::~CAVTimeShiftFilter() {
  m_stopping = true;
  if (m_engine) m_engine->Stop();
  m_input.reset();
  m_output.reset();
  delete m_engine;
}

HRESULT CAVTimeShiftFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  // The engine itself answers for this interface, so whoever asks the filter for it, such as the
  // property page, talks to the engine directly.
  if (riid == IID_IZelkTSTimeShifter) {
    if (!m_engine) return E_NOINTERFACE;
    return m_engine->QueryInterface(riid, ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Builds both pins or neither: they stay in locals until both have succeeded, so a set m_input
// means m_output is set too. After a failure the next call tries again.
void CAVTimeShiftFilter::MakePins() {
  CAutoLock lock(&m_lock);
  if (m_input) return;
  HRESULT hr = S_OK;
  auto input = std::unique_ptr<CAVTimeShiftInputPin>(new (std::nothrow) CAVTimeShiftInputPin(this, &m_lock, &hr));
  if (!input || FAILED(hr)) return;
  auto output = std::unique_ptr<CAVTimeShiftOutputPin>(new (std::nothrow) CAVTimeShiftOutputPin(this, &m_lock, &hr));
  if (!output || FAILED(hr)) return;  // the input pin goes with it
  m_output = std::move(output);
  m_input = std::move(input);
}

CBasePin* CAVTimeShiftFilter::GetPin(int n) {
  MakePins();
  if (n == 0) return m_input.get();
  if (n == 1) return m_output.get();
  return nullptr;
}

HRESULT CAVTimeShiftFilter::Stop() {
  CAutoLock lock(&m_lock);
  // From here on what the reader hands back is dropped.
  m_stopping = true;
  if (m_State == State_Stopped) return S_OK;
  MakePins();
  // Pause starts the engine only when both pins are connected, so without both there is just the
  // state to change.
  if (!m_input || !m_output || !m_input->IsConnected() || !m_output->IsConnected()) {
    m_State = State_Stopped;
    return S_OK;
  }
  m_input->Inactive();
  HRESULT hr;
  {
    // Waits for a write in progress and holds off the next. Deactivating the output decommits its
    // allocator, which frees a reader waiting for a delivery buffer before the engine is told to
    // stop.
    CAutoLock receive(&m_receiveLock);
    m_output->Inactive();
    hr = m_engine->Stop();
  }
  m_State = State_Stopped;
  return hr;
}

HRESULT CAVTimeShiftFilter::Pause() {
  CAutoLock lock(&m_lock);
  if (m_State == State_Paused) return S_OK;
  MakePins();
  // With no input no data can come, so downstream gets an end of stream instead of waiting for its
  // first sample.
  if (!m_input || !m_input->IsConnected()) {
    if (m_output) m_output->DeliverEndOfStream();
    m_State = State_Paused;
    return S_OK;
  }
  if (!m_output || !m_output->IsConnected()) {
    m_State = State_Paused;
    return S_OK;
  }
  // Only a start from the stopped state starts the engine; pausing a running graph leaves it
  // going. It starts before the base class activates the pins, and a new start may report a write
  // failure again.
  if (m_State == State_Stopped) {
    CAutoLock receive(&m_receiveLock);
    m_engine->Start();
    m_writeFailureTold = false;
  }
  return CBaseFilter::Pause();
}

HRESULT CAVTimeShiftFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  // Pause does not clear this flag, so after a stop the callback refuses data until the graph
  // runs.
  m_stopping = false;
  return CBaseFilter::Run(tStart);
}

// The caller frees the array with CoTaskMemFree, as COM requires for returned memory.
HRESULT CAVTimeShiftFilter::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->cElems = 1;
  pPages->pElems[0] = CLSID_AVTimeShiftProperty;
  return S_OK;
}

// Types are accepted only while the filter is stopped. A type whose major and subtype are both
// GUID_NULL passes as a wildcard, but a pair with just one of them null does not.
HRESULT CAVTimeShiftFilter::CheckTransportType(const CMediaType* pmt) {
  if (!pmt || !IsStopped()) return S_FALSE;
  if (*pmt->Type() == GUID_NULL && *pmt->Subtype() == GUID_NULL) return S_OK;
  if (*pmt->Type() == MEDIATYPE_Stream &&
      (*pmt->Subtype() == MEDIASUBTYPE_MPEG2_TRANSPORT || *pmt->Subtype() == KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT))
    return S_OK;
  return S_FALSE;
}

HRESULT CAVTimeShiftFilter::ReceiveSample(IMediaSample* pSample) {
  CAutoLock receive(&m_receiveLock);
  if (!pSample) return S_FALSE;
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data))) return S_FALSE;
  const LONG length = pSample->GetActualDataLength();
  if (length < 0) return S_FALSE;
  // A sample of exactly 204800 bytes already triggers this at the initial size and raises it to
  // 204900. The result of the renegotiation is not needed, since DeliverChunk splits blocks that
  // do not fit.
  if (m_output && length >= m_output->BufferSize()) {
    m_output->SetBufferSize(length + 100);
    RenegotiateOutput();
  }
  const bool discontinuity = pSample->IsDiscontinuity() == S_OK;
  // An error other than the engine's own stored write failure goes back upstream without an event
  // to the graph.
  const HRESULT hr = m_engine->WriteData(data, length, discontinuity ? TRUE : FALSE);
  // The ring cannot take the stream: the graph's owner hears it once, as from a writer.
  if (FAILED(hr) && hr == m_engine->WriteFailure() && !m_writeFailureTold.exchange(true))
    NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

// Asks downstream to accept the current type again and then resizes the shared allocator.
// IPinConnection is preferred because it is meant for changes while the graph is running.
HRESULT CAVTimeShiftFilter::RenegotiateOutput() {
  if (!m_output || !m_output->IsConnected()) return VFW_E_NOT_CONNECTED;
  CMediaType mt = m_output->CurrentMediaType();
  IPin* downstream = m_output->GetConnected();
  HRESULT hr;
  IPinConnection* dynamic = nullptr;
  if (SUCCEEDED(downstream->QueryInterface(IID_IPinConnection, reinterpret_cast<void**>(&dynamic)))) {
    hr = dynamic->DynamicQueryAccept(&mt);
    dynamic->Release();
  } else {
    hr = downstream->QueryAccept(&mt);
  }
  if (hr != S_OK) return hr;
  // Downstream may still hold buffers, so it gets five tries with 10 ms after each refusal, about
  // 50 ms in all. Any other answer ends the loop at once.
  for (int attempt = 0; attempt < 5; ++attempt) {
    hr = downstream->ReceiveConnection(m_output.get(), &mt);
    if (hr != VFW_E_BUFFERS_OUTSTANDING) break;
    Sleep(10);
  }
  if (FAILED(hr)) return hr;
  hr = m_output->SetMediaType(&mt);
  if (FAILED(hr)) return hr;
  IMemAllocator* allocator = m_output->Allocator();
  IMemInputPin* input = m_output->InputPin();
  if (!allocator || !input) return S_OK;
  ALLOCATOR_PROPERTIES props{};
  input->GetAllocatorRequirements(&props);
  if (props.cbAlign == 0) props.cbAlign = 1;
  // An allocator refuses new properties while committed, so it is decommitted, resized, committed
  // again and then announced to the downstream pin.
  if (FAILED(hr = allocator->Decommit())) return hr;
  if (FAILED(hr = m_output->DecideBufferSize(allocator, &props))) return hr;
  if (FAILED(hr = allocator->Commit())) return hr;
  return input->NotifyAllocator(allocator, FALSE);
}

// Returns false when the filter is stopping or has no output pin. True means only that the block
// was taken: DeliverChunk may still have dropped part of it.
bool CAVTimeShiftFilter::OnShifterData(const BYTE* data, LONG length, BYTE discontinuity, void* context) {
  auto* self = static_cast<CAVTimeShiftFilter*>(context);
  if (self->m_stopping || !self->m_output) return false;
  // Stays 0 for a block without a break, so ordinary data never causes a flush.
  BYTE shifting = 0;
  // Asked of the engine: switched on without a ring file it reads as off, and passes through.
  if (discontinuity) self->m_engine->GetTimeShiftEnable(&shifting);
  if (shifting) {
    // Downstream drops what it holds from before the break.
    self->m_output->DeliverBeginFlush();
    self->m_output->DeliverEndFlush();
  }
  self->m_output->DeliverChunk(data, length, discontinuity != 0);
  return true;
}
