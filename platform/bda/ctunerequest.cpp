/*
 * Answers interface queries by request kind and copies or hands out the request's parts.
 * Put_Locator stores a private copy of what the caller passes, and Clone builds a fresh locator
 * from the same kind and values. The tuning space is shared by reference between a request and its
 * clones. Out pointers are checked before they are written.
 */
#include "platform/bda/ctunerequest.h"

HRESULT CTuneRequest::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  const bool dvbOnly = riid == IID_IDVBTuneRequest;
  const bool atscOnly = riid == IID_IChannelTuneRequest || riid == IID_IATSCChannelTuneRequest;
  if ((dvbOnly && kind_ != TuneRequestKind::Dvb) || (atscOnly && kind_ != TuneRequestKind::AtscChannel)) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return ComObject::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTuneRequest::get_TuningSpace(ITuningSpace** space) {
  if (!space) return E_POINTER;
  *space = nullptr;
  if (!space_) return E_FAIL;
  return space_.CopyTo(space);
}

HRESULT CTuneRequest::Clone(ITuneRequest** copy) {
  if (!copy) return E_POINTER;
  auto clone = Create(kind_, space_.Get());
  if (locator_) {
    auto locator = CLocator::Create(locator_->Kind());
    locator->Values() = locator_->Values();
    clone->locator_ = locator;
  }
  clone->onid_ = onid_;
  clone->tsid_ = tsid_;
  clone->sid_ = sid_;
  clone->channel_ = channel_;
  clone->minor_ = minor_;
  *copy = static_cast<IDVBTuneRequest*>(clone.Detach());
  return S_OK;
}

// Returns the request's own locator with an added reference, not a copy, so changes made through
// it show in this request. Without a locator the result is S_FALSE and null.
HRESULT CTuneRequest::get_Locator(ILocator** locator) {
  if (!locator) return E_POINTER;
  *locator = nullptr;
  if (!locator_) return S_FALSE;
  *locator = static_cast<IDVBTLocator*>(locator_.Get());
  (*locator)->AddRef();
  return S_OK;
}

HRESULT CTuneRequest::put_Locator(ILocator* locator) {
  if (!locator) {
    locator_ = nullptr;
    return S_OK;
  }
  ComPtr<CLocator> copy = CLocator::CopyOf(locator);
  if (!copy) return E_INVALIDARG;
  locator_ = copy;
  return S_OK;
}
