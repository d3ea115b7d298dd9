/*
 * Decodes content-advisory ratings from the line-21 byte pairs in incoming samples. The pin's
 * Receive passes the bytes to FeedSample, which cuts them into pairs across sample borders.
 * FeedPair runs each pair through the decoder, then stores and reports a rating that differs from
 * the last one. Streaming, state changes and the rating interface all take the same filter lock,
 * so the rating, the leftover byte and the callback change only under it.
 */
#include "filters/vchip/VChipDecoderFilter.h"

#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"

// ---- input pin ----

CVChipDecoderInputPin::CVChipDecoderInputPin(CVChipDecoderFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(nullptr, pFilter, pLock, phr, u"CC"), m_pDecoderFilter(pFilter) {}

// Only the major type decides; subtype and format block are not looked at.
HRESULT CVChipDecoderInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  // Line-21 byte pairs come either as caption data or on the capture filter's VBI stream,
  // which the Smart Tee passes on unchanged.
  if (pmt->majortype == MEDIATYPE_AUXLine21Data || pmt->majortype == KSDATAFORMAT_TYPE_VBI) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVChipDecoderInputPin::SetMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  // The pin's lock is the filter lock, so the type cannot change while Receive is decoding a
  // sample.
  CAutoLock lock(m_pLock);
  return CBaseInputPin::SetMediaType(pmt);
}

HRESULT CVChipDecoderInputPin::BreakConnect() {
  // A null major type marks a pin with nothing to break: a second call returns S_FALSE and does
  // not stop the filter again.
  if (m_mt.majortype == GUID_NULL) return S_FALSE;
  m_pDecoderFilter->Stop();
  m_mt.majortype = GUID_NULL;
  m_mt.subtype = GUID_NULL;
  return CBaseInputPin::BreakConnect();
}

HRESULT CVChipDecoderInputPin::Receive(IMediaSample* pSample) {
  // Held until the sample is decoded, and so also while the rating callback runs.
  CAutoLock lock(m_pLock);
  if (m_pDecoderFilter->IsStopped()) return E_FAIL;
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;  // failures, and S_FALSE while flushing: nothing to decode

  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data)) || !data) return S_FALSE;
  LONG length = pSample->GetActualDataLength();
  // FeedSample reads data[0] when a byte is pending, so an empty sample must not get that far. It
  // is accepted, and the pending byte stays.
  if (length <= 0) return S_OK;
  // IsDiscontinuity answers no with S_FALSE, also a success code, so only a comparison with S_OK
  // tells the two apart.
  m_pDecoderFilter->FeedSample(data, length, pSample->IsDiscontinuity() == S_OK);
  return S_OK;
}

// ---- filter ----

CUnknown* CVChipDecoderFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  return new (std::nothrow) CVChipDecoderFilter(pUnkOuter, phr);
}

// CCritSec is the first base class, so the lock is constructed before CBaseFilter is handed it.
CVChipDecoderFilter::CVChipDecoderFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter(nullptr, pUnkOuter, this, CLSID_VChipDecoder, phr) {
  // The first `this` is the owning filter, the second its lock.
  m_pInputPin.reset(new (std::nothrow) CVChipDecoderInputPin(this, this, phr));
  m_pDecoder.reset(new (std::nothrow) CXDSToRat);
  if (!m_pInputPin || !m_pDecoder) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  m_pDecoder->Reset();
}

CVChipDecoderFilter::~CVChipDecoderFilter() = default;

HRESULT CVChipDecoderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Each interface has its own base subobject, so the cast must name the interface for the caller
  // to get the right pointer.
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IZelkVChipDecoder) return GetInterface(static_cast<IZelkVChipDecoder*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVChipDecoderFilter::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->cElems = 1;
  // The caller frees the array with CoTaskMemFree, so it has to come from the COM task allocator.
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->pElems[0] = CLSID_VChipDecoderProp;
  return S_OK;
}

HRESULT CVChipDecoderFilter::ResetRating() {
  // Under the filter lock, so a sample being decoded cannot store a rating half-way through.
  CAutoLock lock(this);
  m_nRatingSystem = VBI_VCHIP_TvRat_SystemDontKnow;
  m_nRatingLevel = VBI_VCHIP_TvRat_LevelDontKnow;
  m_nAttributes = VBI_VCHIP_BfAttrNone;
  // Half a pair goes too, so the next sample starts a new pair with its first byte. The callback
  // is not told of the reset, but the next known rating differs from these values and is reported
  // even if it is the old one.
  m_PendingByte = 0;
  m_bPending = 0;
  m_pDecoder->Reset();
  return S_OK;
}

HRESULT CVChipDecoderFilter::GetRating(INT* system, INT* level, INT* attributes) {
  // Under the filter lock, so the three values always belong to one report.
  CAutoLock lock(this);
  // A caller may pass null for a value it does not need.
  if (system) *system = m_nRatingSystem;
  if (level) *level = m_nRatingLevel;
  if (attributes) *attributes = m_nAttributes;
  return S_OK;
}

HRESULT CVChipDecoderFilter::SetRatingCallback(RatingCallback callback, void* context) {
  // The callback runs under the filter lock: once this returns, the old one is never called
  // again, so a receiver may unregister and then go away.
  CAutoLock lock(this);
  m_pCallback = callback;
  m_pCallbackContext = context;
  return S_OK;
}

CBasePin* CVChipDecoderFilter::GetPin(int n) { return n == 0 ? m_pInputPin.get() : nullptr; }

HRESULT CVChipDecoderFilter::Stop() {
  CAutoLock lock(this);
  if (m_State == State_Stopped) return S_OK;
  // A running filter goes through Pause first; if that fails it is not stopped and the caller gets
  // the error.
  if (m_State == State_Running) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = CBaseFilter::Stop();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CVChipDecoderFilter::Pause() {
  CAutoLock lock(this);
  return CBaseFilter::Pause();
}

HRESULT CVChipDecoderFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(this);
  HRESULT hr = CBaseFilter::Run(tStart);
  return FAILED(hr) ? hr : S_OK;
}

// Needs at least one byte. Two samples of three bytes, a b c and d e f, give the pairs ab, cd and
// ef: c waits in m_PendingByte for d, and nothing is left after f.
void CVChipDecoderFilter::FeedSample(const BYTE* data, LONG length, bool discontinuity) {
  // A discontinuity breaks the XDS packets, not the byte pairing.
  if (discontinuity) m_pDecoder->Reset();
  LONG at = 0;
  if (m_bPending) {
    FeedPair(m_PendingByte, data[0]);
    at = 1;
  }
  for (; at + 1 < length; at += 2) FeedPair(data[at], data[at + 1]);
  if (at < length) {
    m_PendingByte = data[at];
    m_bPending = 1;
  } else {
    m_PendingByte = 0;
    m_bPending = 0;
  }
}

void CVChipDecoderFilter::FeedPair(BYTE first, BYTE second) {
  INT system = 0, level = 0, attributes = 0;
  // Any answer but 0 means there is no rating to take from this pair, and the stored one stands.
  if (m_pDecoder->Process(first, second, &system, &level, &attributes) != 0) return;
  // A rating repeated in the stream is dropped here, so the callback hears only of changes.
  if (system == m_nRatingSystem && level == m_nRatingLevel && attributes == m_nAttributes) return;
  m_nRatingSystem = system;
  m_nRatingLevel = level;
  m_nAttributes = attributes;
  // The fields are stored first, so GetRating called from inside the callback gives the same
  // values. The pointers lead to the filter's own fields, so a receiver copies what it wants to
  // keep.
  if (m_pCallback) m_pCallback(&m_nRatingSystem, &m_nRatingLevel, &m_nAttributes, m_pCallbackContext);
}
