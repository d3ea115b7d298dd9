/*
 * Cuts one memory block into equal samples and lends them out through a free list. SetProperties
 * fixes the sizes, Commit builds the pool, GetBuffer and ReleaseBuffer move samples out of and
 * into m_free, and Decommit ends the lending. m_samples owns the samples while m_free only points
 * at the idle ones, so equal sizes mean that nothing is outstanding. All of this state is guarded
 * by m_lock.
 */
#include "platform/dshow/base/cmemallocator.h"

CMemAllocator::CMemAllocator(const char* pName, IUnknown* pUnk, HRESULT* phr) : CUnknown(pName, pUnk) {
  if (phr) *phr = S_OK;
}

CMemAllocator::~CMemAllocator() {
  std::lock_guard<std::mutex> guard(m_lock);
  FreeLocked();
}

CUnknown* CMemAllocator::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new CMemAllocator("CMemAllocator", pUnk, phr);
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_committed) return VFW_E_ALREADY_COMMITTED;
  // The sizes cannot change while a sample is out, because that sample still points into the old
  // block.
  if (m_free.size() != m_samples.size()) return VFW_E_BUFFERS_OUTSTANDING;
  if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
  LONG align = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
  // A power of two has a single bit set, so align & (align - 1) is zero: 16 & 15 gives 0, but 12 &
  // 11 gives 8 and is refused.
  if (align < 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  ALLOCATOR_PROPERTIES fixed = *pRequest;
  fixed.cbAlign = align;
  // Round the whole buffer (prefix included) up to the alignment.
  LONG total = fixed.cbBuffer + fixed.cbPrefix;
  // The padding is added to cbBuffer: 1000 bytes with a prefix of 10 and alignment 16 total 1010,
  // so 14 are added and the stride becomes 1024. Every buffer in the block then starts equally
  // aligned.
  if (total % align) fixed.cbBuffer += align - total % align;
  if (fixed.cBuffers != m_props.cBuffers || fixed.cbBuffer != m_props.cbBuffer ||
      fixed.cbPrefix != m_props.cbPrefix || fixed.cbAlign != m_props.cbAlign)
    FreeLocked();
  m_props = fixed;
  m_propsSet = true;
  *pActual = m_props;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pProps = m_props;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_committed) return S_OK;
  if (!m_propsSet || m_props.cBuffers <= 0 || m_props.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  // The pool still exists if Decommit was called while samples were out. It is then used again,
  // and its sizes still fit because SetProperties refuses changes in that state.
  if (m_samples.empty()) {
    size_t stride = static_cast<size_t>(m_props.cbBuffer) + static_cast<size_t>(m_props.cbPrefix);
    // The extra cbAlign bytes leave room to move the start forward: with alignment 16, a base
    // ending at 1003 moves to 1008.
    size_t total = stride * static_cast<size_t>(m_props.cBuffers) + static_cast<size_t>(m_props.cbAlign);
    m_memory.reset(new (std::nothrow) BYTE[total]);
    if (!m_memory) return E_OUTOFMEMORY;
    uintptr_t base = reinterpret_cast<uintptr_t>(m_memory.get());
    uintptr_t aligned = (base + m_props.cbAlign - 1) / m_props.cbAlign * m_props.cbAlign;
    BYTE* p = m_memory.get() + (aligned - base);
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
      // The alignment applies to the start of the prefix; the sample's own pointer lies cbPrefix
      // bytes after it.
      auto sample = std::make_unique<CMediaSample>(this, p + m_props.cbPrefix, m_props.cbBuffer);
      m_free.push_back(sample.get());
      m_samples.push_back(std::move(sample));
      p += stride;
    }
  }
  m_committed = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_committed) return S_OK;
  m_committed = false;
  // Memory goes when the last outstanding sample comes back.
  if (m_free.size() == m_samples.size()) FreeLocked();
  // Wakes all waiters, since each must see that m_committed is false and return
  // VFW_E_NOT_COMMITTED.
  m_returned.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                 DWORD dwFlags) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  CMediaSample* sample = nullptr;
  {
    std::unique_lock<std::mutex> guard(m_lock);
    // The state is tested again after every wake-up, as another caller may have taken the returned
    // sample or a decommit may have happened.
    for (;;) {
      if (!m_committed) return VFW_E_NOT_COMMITTED;
      if (!m_free.empty()) break;
      if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      m_returned.wait(guard);
    }
    sample = m_free.back();
    m_free.pop_back();
  }
  // Each outstanding sample keeps the allocator alive.
  AddRef();
  sample->AddRef();
  if (pStartTime || pEndTime) sample->SetTime(pStartTime, pEndTime);
  *ppBuffer = sample;
  return S_OK;
}

// Called by a sample whose count reached zero. The buffer must belong to this pool, because the
// cast is not checked.
HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (!pBuffer) return E_POINTER;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_free.push_back(static_cast<CMediaSample*>(pBuffer));
    if (!m_committed && m_free.size() == m_samples.size()) FreeLocked();
    m_returned.notify_one();
  }
  // Gives back the reference taken in GetBuffer. It has to happen outside the lock, as it may be
  // the last one and the destructor locks m_lock itself.
  Release();
  return S_OK;
}

LONG CMemAllocator::OutstandingCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<LONG>(m_samples.size() - m_free.size());
}

// The caller holds m_lock and has made sure that no sample is in use.
void CMemAllocator::FreeLocked() {
  m_free.clear();
  m_samples.clear();
  m_memory.reset();
}
