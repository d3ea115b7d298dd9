// CEnumMediaTypes: walks the media types a pin offers; holds the pin alive while it lives.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cenumbase.h"
#include "platform/dshow/core/filter_interfaces.h"

class CBasePin;

class CEnumMediaTypes final : public CEnumUnknown<CEnumMediaTypes, IEnumMediaTypes> {
 public:
  CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes);
  ~CEnumMediaTypes();

  HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cMediaTypes) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumMediaTypes** ppEnum) override;

 private:
  CBasePin* m_pPin;
  int m_Position = 0;
  LONG m_Version;
};

CORVEXA_EXPORT_END
