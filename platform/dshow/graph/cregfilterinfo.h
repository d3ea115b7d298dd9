// CRegFilterInfo: one filter of the store; creates it into a graph on request.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/dshow/core/collection_interfaces.h"

class CRegFilterInfo : public ComObject<IRegFilterInfo> {
 public:
  CRegFilterInfo(IFilterGraph* graph, const CLSID& clsid, std::u16string name)
      : m_graph(graph), m_clsid(clsid), m_name(std::move(name)) {}
  HRESULT get_Name(BSTR* strName) override;
  HRESULT Filter(IUnknown** ppUnk) override;

 private:
  ComPtr<IFilterGraph> m_graph;
  CLSID m_clsid;
  std::u16string m_name;
};

CORVEXA_EXPORT_END
