// CEnumPins: walks a filter's pins; holds the filter alive while it lives.
#pragma once

#include "platform/win32/export.h"
// Declares a pin enumerator that keeps a filter, an index and the pin version it was built
// against, and takes its reference counting from CEnumUnknown.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cenumbase.h"
#include "platform/dshow/core/filter_interfaces.h"

class CBaseFilter;

class CEnumPins final : public CEnumUnknown<CEnumPins, IEnumPins> {
 public:
  // A null second argument starts at the first pin; otherwise position and version are copied.
  CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins);
  ~CEnumPins();

  HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cPins) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumPins** ppEnum) override;

 private:
  CBaseFilter* m_pFilter;
  int m_Position = 0;
  LONG m_Version;
};

CORVEXA_EXPORT_END
