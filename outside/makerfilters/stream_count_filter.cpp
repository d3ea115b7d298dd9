/*
 * Hands each sample to the base class for delivery and adds its length to a running total when
 * that succeeds; a failure goes to the registered callback instead. The total and the state are
 * atomic, while the callback and its context change together under a lock.
 */
#include "outside/makerfilters/stream_count_filter.h"

#include "interfaces/maker_filter_classes.h"

CStreamCountFilter::CStreamCountFilter(HRESULT* phr)
    : CTransInPlaceFilter("CStreamCountFilter", nullptr, CLSID_CorvexaStreamCount, phr),
      m_interfaces(CLSID_CorvexaStreamCount) {
  m_interfaces.AddForwarder<IStreamCount>(GetOwner(), this);
  m_interfaces.AddForwarder<IStreamCountEvents>(GetOwner(), this);
}

HRESULT CStreamCountFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Only what the filter downstream took counts, so the total matches what it wrote.
HRESULT CStreamCountFilter::Receive(IMediaSample* sample) {
  LONG length = sample->GetActualDataLength();
  HRESULT hr = CTransInPlaceFilter::Receive(sample);
  if (SUCCEEDED(hr)) {
    // A negative length adds nothing; cast straight to unsigned, -1 would add 2^64 - 1.
    if (m_state.load() != 0) m_bytes.fetch_add(static_cast<uint64_t>(std::max<LONG>(length, 0)));
  } else {
    // The callback runs with the lock held, so it must not call SetExceptionCallback itself:
    // std::mutex is not recursive.
    std::lock_guard lock(m_callbackLock);
    if (m_callback) m_callback(1, m_context);
  }
  return hr;
}

HRESULT CStreamCountFilter::GetByteCount(LONGLONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONGLONG>(m_bytes.load());
  return S_OK;
}

HRESULT CStreamCountFilter::SetState(LONG state) {
  m_state = state;
  return S_OK;
}

HRESULT CStreamCountFilter::SetExceptionCallback(MakerEventCallback callback, void* context) {
  std::lock_guard lock(m_callbackLock);
  m_callback = callback;
  m_context = context;
  return S_OK;
}
