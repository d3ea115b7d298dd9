// CFilterInfo: the information of one filter in a graph.
#pragma once

#include "platform/win32/export.h"
// Answers questions about one filter by asking that filter at the time of the call, so a name is
// the current one and nothing is cached here.
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/dshow/core/collection_interfaces.h"

class CFilterInfo : public ComObject<IFilterInfo> {
 public:
  explicit CFilterInfo(IBaseFilter* filter) : m_filter(filter) {}
  HRESULT FindPin(BSTR strPinID, IUnknown** ppUnk) override;
  HRESULT get_Name(BSTR* strName) override;
  HRESULT get_VendorInfo(BSTR* strVendorInfo) override;
  HRESULT get_Filter(IUnknown** ppUnk) override;
  HRESULT get_Pins(IUnknown** ppUnk) override;
  HRESULT get_IsFileSource(LONG* pbIsSource) override;
  HRESULT get_Filename(BSTR* pstrFilename) override;
  HRESULT put_Filename(BSTR strFilename) override;

 private:
  // A counted reference: the filter stays alive as long as this object, even if its graph drops
  // it.
  ComPtr<IBaseFilter> m_filter;
};

CORVEXA_EXPORT_END
