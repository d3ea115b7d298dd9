// The objects behind the graph's filter collections: a list collection, the information of
// a filter in the graph, and of a filter in the store.
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"
#include "platform/dshow/collection_interfaces.h"

// Three COM objects show a graph's filters to outside callers. The collection keeps the item list
// it was built with, so later changes elsewhere don't alter its contents. A filter entry answers
// for the one filter given to it, while a store entry keeps what is needed to create one later:
// graph, class id and name.
class CUnknownCollection : public ComObject<IAMCollection> {
 public:
  explicit CUnknownCollection(std::vector<ComPtr<IUnknown>> items) : m_items(std::move(items)) {}
  HRESULT get_Count(LONG* plCount) override;
  HRESULT Item(LONG lItem, IUnknown** ppUnk) override;
  HRESULT get__NewEnum(IUnknown** ppUnk) override;

 private:
  std::vector<ComPtr<IUnknown>> m_items;
};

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
  // A counted reference, so the filter object outlives its removal from the graph while a caller
  // still holds this entry.
  ComPtr<IBaseFilter> m_filter;
};

class CRegFilterInfo : public ComObject<IRegFilterInfo> {
 public:
  CRegFilterInfo(IFilterGraph* graph, const CLSID& clsid, std::u16string name)
      : m_graph(graph), m_clsid(clsid), m_name(std::move(name)) {}
  HRESULT get_Name(BSTR* strName) override;
  HRESULT Filter(IUnknown** ppUnk) override;

 private:
  // Counted too: the graph stays alive until the last entry is released.
  ComPtr<IFilterGraph> m_graph;
  CLSID m_clsid;
  std::u16string m_name;
};
