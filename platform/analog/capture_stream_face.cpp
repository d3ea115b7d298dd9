/*
 * Gives a capture source pin its stream configuration and property set interfaces. Property calls
 * go to the shared pin category functions, while format calls work on the pin's own type under the
 * filter's state lock.
 */
#include "platform/analog/capture_stream_face.h"

#include "platform/analog/capture_formats.h"
#include "platform/dshow/core/codes.h"

CCaptureStreamFace::CCaptureStreamFace(const char* objectName, HRESULT* phr, CSource* filter)
    : CSourceStream(objectName, phr, filter, u"Capture") {}

HRESULT CCaptureStreamFace::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Each cast picks the base whose method table the caller will use.
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CCaptureStreamFace::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  return GetPinCategoryProperty(PIN_CATEGORY_CAPTURE, set, id, data, dataLength, returned);
}

HRESULT CCaptureStreamFace::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  return QueryPinCategorySupport(set, id, support);
}

HRESULT CCaptureStreamFace::SetFormat(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  // Held through KeepFormat, so the filter cannot be started under this lock between the checks
  // and the change.
  CAutoLock hold(m_pFilter->pStateLock());
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  return KeepFormat(*pmt);
}

HRESULT CCaptureStreamFace::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock hold(m_pFilter->pStateLock());
  CMediaType current = Current();
  // An empty format block means there is no type to report. Otherwise the caller gets its own copy
  // and must free it.
  if (current.FormatLength() == 0) return VFW_E_NOT_CONNECTED;
  *ppmt = CreateMediaType(&current);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}
