// CMediaTimeSeeking: the IMediaSeeking time-format answers of a seeker that knows media time
// (100-ns units) only, and CheckCapabilities over the class's own GetCapabilities. The sources
// and the filter graph derive from it and write the position calls themselves.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/graph_interfaces.h"

class CMediaTimeSeeking : public IMediaSeeking {
 public:
  // What was asked and is there stays set; S_OK when all of it is, S_FALSE when some, else E_FAIL.
  HRESULT CheckCapabilities(DWORD* pCapabilities) final;
  HRESULT IsFormatSupported(const GUID* pFormat) final;
  HRESULT QueryPreferredFormat(GUID* pFormat) final;
  HRESULT GetTimeFormat(GUID* pFormat) final;
  HRESULT IsUsingTimeFormat(const GUID* pFormat) final;
  HRESULT SetTimeFormat(const GUID* pFormat) final;
  // A null format is media time; any other format is refused.
  HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                            const GUID* pSourceFormat) final;

 protected:
  ~CMediaTimeSeeking() = default;
};

CORVEXA_EXPORT_END
