/*
 * Implements three small COM objects: a positional list, a view of one filter, and a factory entry
 * that creates a filter by class id and adds it to a graph. Objects handed out carry a reference
 * that the caller must release. The factory entry returns its new filter wrapped in the same view
 * object.
 */
#include "platform/dshow/graph/cfilterinfo.h"
#include "platform/dshow/graph/cregfilterinfo.h"
#include "platform/dshow/graph/cunknowncollection.h"

#include "platform/com/combase.h"

HRESULT CUnknownCollection::get_Count(LONG* plCount) {
  if (!plCount) return E_POINTER;
  *plCount = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT CUnknownCollection::Item(LONG lItem, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  // Positions start at 0, so three items accept 0 to 2. The negative test must come before the
  // cast to size_t, which would turn -1 into a huge index.
  if (lItem < 0 || lItem >= static_cast<LONG>(m_items.size())) return E_INVALIDARG;
  return m_items[static_cast<size_t>(lItem)].CopyTo(ppUnk);
}

HRESULT CUnknownCollection::get__NewEnum(IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

HRESULT CFilterInfo::FindPin(BSTR strPinID, IUnknown** ppUnk) {
  if (!strPinID || !ppUnk) return E_POINTER;
  // Starting from null means the caller gets null if the filter fails without writing a pin.
  IPin* pin = nullptr;
  HRESULT hr = m_filter->FindPin(strPinID, &pin);
  *ppUnk = pin;
  return hr;
}

HRESULT CFilterInfo::get_Name(BSTR* strName) {
  if (!strName) return E_POINTER;
  FILTER_INFO info{};
  HRESULT hr = m_filter->QueryFilterInfo(&info);
  if (FAILED(hr)) return hr;
  // QueryFilterInfo returns the graph with a reference; only the name is wanted, so it is given
  // back here.
  if (info.pGraph) info.pGraph->Release();
  *strName = SysAllocString(info.achName);
  return *strName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterInfo::get_VendorInfo(BSTR* strVendorInfo) {
  if (!strVendorInfo) return E_POINTER;
  *strVendorInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT CFilterInfo::get_Filter(IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = m_filter.Get();
  m_filter->AddRef();
  return S_OK;
}

HRESULT CFilterInfo::get_Pins(IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

HRESULT CFilterInfo::get_IsFileSource(LONG* pbIsSource) {
  if (!pbIsSource) return E_POINTER;
  *pbIsSource = 0;
  return S_OK;
}

HRESULT CFilterInfo::get_Filename(BSTR* pstrFilename) {
  if (!pstrFilename) return E_POINTER;
  *pstrFilename = nullptr;
  // A success code with a null name, so FAILED() does not catch this case.
  return S_FALSE;
}

HRESULT CFilterInfo::put_Filename(BSTR) { return E_NOTIMPL; }

HRESULT CRegFilterInfo::get_Name(BSTR* strName) {
  if (!strName) return E_POINTER;
  *strName = SysAllocString(m_name.c_str());
  return *strName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CRegFilterInfo::Filter(IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  ComPtr<IBaseFilter> filter;
  HRESULT hr = CoCreateInstance(m_clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) return hr;
  // The filter joins the graph before it is wrapped; if that fails, the local reference is dropped
  // and the caller keeps the null set above.
  hr = m_graph->AddFilter(filter.Get(), m_name.c_str());
  if (FAILED(hr)) return hr;
  auto info = MakeComObject<CFilterInfo>(filter.Get());
  *ppUnk = static_cast<IFilterInfo*>(info.Detach());
  return S_OK;
}
