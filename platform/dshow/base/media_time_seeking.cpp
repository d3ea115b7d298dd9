/*
 * Answers format questions for a seeker with one time format, TIME_FORMAT_MEDIA_TIME, so nothing
 * is stored and setting the format just checks it. CheckCapabilities asks the derived class what
 * it can do and reduces the request to that.
 */
#include "platform/dshow/base/media_time_seeking.h"

#include "platform/dshow/core/uuids.h"

HRESULT CMediaTimeSeeking::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD have = 0;
  const HRESULT hr = GetCapabilities(&have);
  if (FAILED(hr)) return hr;
  const DWORD asked = *pCapabilities;
  *pCapabilities &= have;
  // Asking for 7 with 5 available leaves 5 and S_FALSE; asking for 2 leaves 0 and E_FAIL; asking
  // for 0 gives S_OK.
  if (*pCapabilities == asked) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

HRESULT CMediaTimeSeeking::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CMediaTimeSeeking::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT CMediaTimeSeeking::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

HRESULT CMediaTimeSeeking::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

HRESULT CMediaTimeSeeking::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  // An unsupported format is an error here, while IsFormatSupported answers S_FALSE, which still
  // passes SUCCEEDED.
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CMediaTimeSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  const auto isMediaTime = [](const GUID* format) { return !format || *format == TIME_FORMAT_MEDIA_TIME; };
  if (!isMediaTime(pTargetFormat) || !isMediaTime(pSourceFormat)) return E_INVALIDARG;
  *pTarget = Source;
  return S_OK;
}
