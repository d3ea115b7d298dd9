/*
 * Two in-place filters that let samples through untouched, each accepting one major media type. An
 * interface query is tried first on the table filled in the constructor, then on the base class;
 * the video filter's flag is atomic because SetPassThrough may be called while Transform reads it.
 */
#include "outside/makerfilters/pause_filters.h"

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/core/uuids.h"

CPauseVideoFilter::CPauseVideoFilter(HRESULT* phr)
    : CTransInPlaceFilter("CPauseVideoFilter", nullptr, CLSID_CorvexaPauseVideo, phr),
      m_interfaces(CLSID_CorvexaPauseVideo) {
  m_interfaces.AddForwarder<IPauseVideo>(GetOwner(), this);
}

HRESULT CPauseVideoFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPauseVideoFilter::CheckInputType(const CMediaType* type) {
  return *type->Type() == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPauseVideoFilter::SetPassThrough(BOOL pass) {
  // S_FALSE from Transform makes the base class drop the sample without an error, so clearing the
  // flag holds pictures back while the stream keeps running.
  m_pass = pass != 0;
  return S_OK;
}

CPauseAudioFilter::CPauseAudioFilter(HRESULT* phr)
    : CTransInPlaceFilter("CPauseAudioFilter", nullptr, CLSID_CorvexaPauseAudio, phr),
      m_interfaces(CLSID_CorvexaPauseAudio) {
  m_interfaces.AddRecorders({IID_IPauseAudio, IID_IPauseAudio2}, GetOwner());
}

HRESULT CPauseAudioFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPauseAudioFilter::CheckInputType(const CMediaType* type) {
  return *type->Type() == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}
