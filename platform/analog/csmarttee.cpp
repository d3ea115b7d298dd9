/*
 * Splits one input stream into two on the thread that delivers it: Receive passes the sample
 * itself to the capture pin, then copies it for the preview pin if a buffer is free at once. End
 * of stream, flushes and segments go to whichever outputs are connected. The outputs take their
 * media type from the input's connection, so the input has to be connected before either of them.
 * The filter and its pins share lock_.
 */
#include "platform/analog/csmarttee.h"

#include <cstring>

#include "platform/dshow/core/codes.h"

CSmartTeeInputPin::CSmartTeeInputPin(CSmartTee* tee, HRESULT* phr)
    : CBaseInputPin("CSmartTeeInputPin", tee, &tee->lock_, phr, u"Input"), tee_(tee) {}

// Any type will do, since samples are passed on or copied as bytes without being interpreted.
HRESULT CSmartTeeInputPin::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT CSmartTeeInputPin::CompleteConnect(IPin* receivePin) { return CBaseInputPin::CompleteConnect(receivePin); }

HRESULT CSmartTeeInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  HRESULT result = S_OK;
  // The capture goes first and its result is the one returned, so a failure on the preview side
  // does not reach the upstream filter.
  if (tee_->capture_->IsConnected()) result = tee_->capture_->Deliver(sample);
  if (!tee_->preview_->IsConnected()) return result;
  if (tee_->PreviewIsLate(sample)) {
    ++tee_->dropped_;
    return result;
  }
  IMediaSample* copy = nullptr;
  // AM_GBF_NOWAIT makes the call fail when no buffer is free instead of blocking the thread that
  // also feeds the capture.
  if (FAILED(tee_->preview_->GetDeliveryBuffer(&copy, nullptr, nullptr, AM_GBF_NOWAIT)) || !copy) {
    ++tee_->dropped_;
    return result;
  }
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  sample->GetPointer(&from);
  copy->GetPointer(&to);
  // A preview buffer smaller than the sample receives the front part; the copy must not run past
  // either one.
  const LONG length = std::min(sample->GetActualDataLength(), copy->GetSize());
  std::memcpy(to, from, static_cast<size_t>(length));
  copy->SetActualDataLength(length);
  copy->SetTime(nullptr, nullptr);  // a preview shows at once
  copy->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  copy->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  tee_->preview_->Deliver(copy);
  copy->Release();
  return result;
}

HRESULT CSmartTeeInputPin::EndOfStream() {
  for (CSmartTeeOutputPin* out : {tee_->capture_.get(), tee_->preview_.get()})
    if (out->IsConnected()) out->DeliverEndOfStream();
  return S_OK;
}

// The input starts refusing samples before the outputs flush, and EndFlush reopens it last, so new
// samples stay out until both branches are ready.
HRESULT CSmartTeeInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  for (CSmartTeeOutputPin* out : {tee_->capture_.get(), tee_->preview_.get()})
    if (out->IsConnected()) out->DeliverBeginFlush();
  return S_OK;
}

HRESULT CSmartTeeInputPin::EndFlush() {
  for (CSmartTeeOutputPin* out : {tee_->capture_.get(), tee_->preview_.get()})
    if (out->IsConnected()) out->DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

HRESULT CSmartTeeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  for (CSmartTeeOutputPin* out : {tee_->capture_.get(), tee_->preview_.get()})
    if (out->IsConnected()) out->DeliverNewSegment(start, stop, rate);
  return S_OK;
}

CSmartTeeOutputPin::CSmartTeeOutputPin(CSmartTee* tee, HRESULT* phr, LPCWSTR name)
    : CBaseOutputPin("CSmartTeeOutputPin", tee, &tee->lock_, phr, name), tee_(tee) {}

HRESULT CSmartTeeOutputPin::CheckConnect(IPin* pin) {
  // The outputs carry what the input carries.
  if (!tee_->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CSmartTeeOutputPin::CheckMediaType(const CMediaType* mediaType) {
  if (!tee_->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
  CMediaType input;
  tee_->Input()->ConnectionMediaType(&input);
  // The type must equal the input's, because the tee does no conversion.
  return *mediaType == input ? S_OK : S_FALSE;
}

HRESULT CSmartTeeOutputPin::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  if (!tee_->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return tee_->Input()->ConnectionMediaType(mediaType);
}

HRESULT CSmartTeeOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  ALLOCATOR_PROPERTIES upstream{};
  // A preview buffer has to hold a whole upstream sample, so the size is the largest of what the
  // peer, the upstream allocator and the media type ask for. With two buffers or more, one can be
  // filled while the preview still holds another.
  if (IMemAllocator* in = tee_->Input()->PeekAllocator()) in->GetProperties(&upstream);
  CMediaType input;
  tee_->Input()->ConnectionMediaType(&input);
  ALLOCATOR_PROPERTIES want = *properties, actual;
  want.cbBuffer = std::max({want.cbBuffer, upstream.cbBuffer, static_cast<LONG>(input.GetSampleSize()), 1});
  want.cBuffers = std::max({want.cBuffers, upstream.cBuffers, 2});
  want.cbAlign = std::max(want.cbAlign, 1);
  return allocator->SetProperties(&want, &actual);
}

CSmartTee::CSmartTee(IUnknown* pUnk, HRESULT* phr) : CBaseFilter("CSmartTee", pUnk, &lock_, CLSID_SmartTee, phr) {
  HRESULT hr = S_OK;
  input_ = std::make_unique<CSmartTeeInputPin>(this, &hr);
  capture_ = std::make_unique<CSmartTeeOutputPin>(this, &hr, u"Capture");
  preview_ = std::make_unique<CSmartTeeOutputPin>(this, &hr, u"Preview");
  if (phr && FAILED(hr)) *phr = hr;
}

CSmartTee::~CSmartTee() = default;

CUnknown* CSmartTee::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CSmartTee(pUnk, phr); }

CBasePin* CSmartTee::GetPin(int n) {
  switch (n) {
    case 0: return input_.get();
    case 1: return capture_.get();
    case 2: return preview_.get();
    default: return nullptr;
  }
}

HRESULT CSmartTee::Pause() {
  // Going from running to paused keeps the count; leaving the stopped state starts it again.
  if (IsStopped()) dropped_ = 0;
  return CBaseFilter::Pause();
}

bool CSmartTee::PreviewIsLate(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  // Without a clock, outside the running state or without both a start and a stop time, a sample
  // cannot be judged and is not treated as late.
  if (!m_pClock || State() != State_Running || sample->GetTime(&start, &stop) != S_OK) return false;
  REFERENCE_TIME now = 0;
  if (FAILED(m_pClock->GetTime(&now))) return false;
  // Late: its end has passed by the time it reaches us.
  return m_tStart + stop < now;
}
