/*
 * Passes samples and stream events to a downstream pin, either directly or through a list emptied
 * by one worker thread. Events travel in the same list as samples, so they keep their place in the
 * stream. The worker gathers samples into a batch that is local to ThreadProc, which is why a
 * flush must ask for it to be dropped through m_dropBatch. m_lock guards the list and the state
 * flags and is released during downstream calls. A result other than S_OK is kept in m_hr and
 * stops new samples until EndFlush or Reset.
 */
#include "platform/dshow/base/coutputqueue.h"

#include <vector>

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG, DWORD, bool)
    : m_pPin(pInputPin), m_lBatchSize(lBatchSize < 1 ? 1 : lBatchSize), m_bBatchExact(bBatchExact != FALSE) {
  HRESULT hr = pInputPin ? pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin))
                         : E_POINTER;
  if (FAILED(hr)) {
    if (phr) *phr = hr;
    // Without IMemInputPin no thread is started and no reference to the pin is held;
    // ReceiveMultiple then answers VFW_E_NOT_CONNECTED.
    m_bQueue = false;
    return;
  }
  m_pPin->AddRef();
  // Automatic mode queues only in front of a pin that may block.
  m_bQueue = bAuto ? m_pInputPin->ReceiveCanBlock() == S_OK : bQueue != FALSE;
  // Started only after m_bQueue and the interface pointer are set, since the thread uses the
  // latter without a check.
  if (m_bQueue) m_thread = std::thread([this] { ThreadProc(); });
  if (phr) *phr = S_OK;
}

COutputQueue::~COutputQueue() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The thread leaves only when the list is empty, so items already queued are still delivered
    // before the join returns.
    m_terminate = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  FreeQueued();
  if (m_pInputPin) m_pInputPin->Release();
  // m_pInputPin is only tested for null here: it shows that the constructor got far enough to add
  // a reference to m_pPin.
  if (m_pInputPin && m_pPin) m_pPin->Release();
}

// The list is swapped out under the lock and released outside it, because a final Release runs
// allocator code that should not run under m_lock.
void COutputQueue::FreeQueued() {
  std::deque<Item> items;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    items.swap(m_items);
  }
  for (auto& item : items)
    if (item.sample) item.sample->Release();
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  LONG done = 0;
  return ReceiveMultiple(&pSample, 1, &done);
}

// Consumes one reference to each sample on every path, including failures, so the caller must not
// release them again.
HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (nSamplesProcessed) *nSamplesProcessed = 0;
  if (!m_pInputPin) {
    for (LONG i = 0; i < nSamples; ++i) ppSamples[i]->Release();
    return VFW_E_NOT_CONNECTED;
  }
  if (!m_bQueue) {
    LONG processed = 0;
    HRESULT hr = m_hr;
    // An earlier failure is returned without calling downstream again.
    if (hr == S_OK) hr = m_pInputPin->ReceiveMultiple(ppSamples, nSamples, &processed);
    for (LONG i = 0; i < nSamples; ++i) ppSamples[i]->Release();
    if (hr != S_OK) m_hr = hr;
    if (nSamplesProcessed) *nSamplesProcessed = processed;
    return hr;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  // Samples arriving during a flush get S_FALSE; after a downstream failure they get the stored
  // result.
  if (m_flushing || m_hr != S_OK) {
    for (LONG i = 0; i < nSamples; ++i) ppSamples[i]->Release();
    return m_flushing ? S_FALSE : m_hr;
  }
  for (LONG i = 0; i < nSamples; ++i) m_items.push_back({Kind::Sample, ppSamples[i], 0, 0, 0});
  if (nSamplesProcessed) *nSamplesProcessed = nSamples;
  m_wake.notify_one();
  return S_OK;
}

void COutputQueue::EOS() {
  if (!m_bQueue) {
    if (m_pPin) m_pPin->EndOfStream();
    return;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_items.push_back({Kind::EndOfStream, nullptr, 0, 0, 0});
  m_wake.notify_one();
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_bQueue) {
    if (m_pPin) m_pPin->NewSegment(tStart, tStop, dRate);
    return;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_items.push_back({Kind::NewSegment, nullptr, tStart, tStop, dRate});
  m_wake.notify_one();
}

void COutputQueue::SendAnyway() {
  if (!m_bQueue) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // Queued as an item, so it sends the samples queued before it and not those that come later.
  m_items.push_back({Kind::SendAnyway, nullptr, 0, 0, 0});
  m_wake.notify_one();
}

void COutputQueue::BeginFlush() {
  if (m_bQueue) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Set before the list is emptied, so no new sample can slip in behind FreeQueued.
    m_flushing = true;
    m_dropBatch = true;
  }
  m_wake.notify_one();
  FreeQueued();
  // Downstream first drops what it holds, which also frees a thread blocked in its Receive.
  if (m_pPin) m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  if (m_bQueue) {
    std::unique_lock<std::mutex> guard(m_lock);
    // Waits until the worker has finished its item and dropped its batch, so no old sample follows
    // EndFlush downstream. Calling this from the worker's own downstream call would wait forever,
    // as m_busy is still true there.
    m_idle.wait(guard, [this] { return !m_busy && m_items.empty() && !m_dropBatch; });
    m_flushing = false;
    m_hr = S_OK;
  } else {
    m_hr = S_OK;
  }
  if (m_pPin) m_pPin->EndFlush();
}

void COutputQueue::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hr = S_OK;
}

bool COutputQueue::IsIdle() {
  std::lock_guard<std::mutex> guard(m_lock);
  return !m_busy && m_items.empty();
}

// Runs without m_lock held, because the downstream call may block and the lock is taken below to
// store the result.
void COutputQueue::DeliverBatch(std::vector<IMediaSample*>& batch) {
  if (batch.empty()) return;
  LONG processed = 0;
  HRESULT hr = m_pInputPin->ReceiveMultiple(batch.data(), static_cast<LONG>(batch.size()), &processed);
  for (IMediaSample* s : batch) s->Release();
  batch.clear();
  if (hr != S_OK) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A refusal during a flush is expected and must not remain as an error afterwards.
    if (!m_flushing) m_hr = hr;
  }
}

void COutputQueue::ThreadProc() {
  std::vector<IMediaSample*> batch;
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_terminate || m_dropBatch || !m_items.empty(); });
    if (m_dropBatch) {
      // Samples from before the flush must not go out with those after it.
      std::vector<IMediaSample*> dropped;
      dropped.swap(batch);
      m_dropBatch = false;
      lock.unlock();
      for (IMediaSample* s : dropped) s->Release();
      lock.lock();
      if (!m_busy && m_items.empty()) m_idle.notify_all();
      continue;
    }
    if (m_items.empty() && m_terminate) break;
    Item item = m_items.front();
    m_items.pop_front();
    // Set under the same lock that removed the item, so IsIdle and EndFlush never see an empty
    // list while that item is still being handled.
    m_busy = true;
    lock.unlock();
    switch (item.kind) {
      case Kind::Sample:
      {
        batch.push_back(item.sample);
        // With a batch size of 4 and two samples waiting, a loose batch holds the first because
        // another follows, then sends both. An exact batch keeps them until two more arrive or an
        // event forces them out.
        bool more;
        {
          std::lock_guard<std::mutex> guard(m_lock);
          more = !m_items.empty() && m_items.front().kind == Kind::Sample;
        }
        // A loose batch goes out as soon as nothing else waits behind it.
        if (static_cast<LONG>(batch.size()) >= m_lBatchSize || (!m_bBatchExact && !more)) DeliverBatch(batch);
        break;
      }
      case Kind::SendAnyway:
        DeliverBatch(batch);
        break;
      case Kind::EndOfStream:
        DeliverBatch(batch);
        m_pPin->EndOfStream();
        break;
      case Kind::NewSegment:
        DeliverBatch(batch);
        m_pPin->NewSegment(item.start, item.stop, item.rate);
        break;
    }
    lock.lock();
    m_busy = false;
    if (m_items.empty()) m_idle.notify_all();
  }
  lock.unlock();
  // Whatever is left of an incomplete batch at shutdown is released without being delivered.
  for (IMediaSample* s : batch) s->Release();
}
