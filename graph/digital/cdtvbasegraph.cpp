/*
 * Sets the platform flags and takes the digital graph down. The order matters: the graph is
 * stopped and the window and event notification detached while the manager still exists, then the
 * filters are removed, the members dropped and the graph released last.
 */
#include "graph/digital/cdtvbasegraph.h"

#include <memory>
#include <vector>

CDTVBaseGraph::CDTVBaseGraph() {
  // The platform reports 6.2, so the newest path holds; there is no 32-bit-on-64-bit layer.
  m_bVistaOrLater = 1;
  m_bWow64 = 0;
}

CDTVBaseGraph::~CDTVBaseGraph() { CDTVBaseGraph::TearDownFrontEnd(); }

HRESULT CDTVBaseGraph::TearDownFrontEnd() {
  if (m_pGraphBuilder) {
    Stop();
    SetParentWindow(m_hParentWnd, FALSE, 0);
    if (m_pMediaEvent) m_pMediaEvent->SetNotifyWindow(0, 0, 0);
    // Removing changes the enumeration: collect first.
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> list;
    if (SUCCEEDED(m_pGraphBuilder->EnumFilters(&list))) {
      ComPtr<IBaseFilter> filter;
      while (list->Next(1, &filter, nullptr) == S_OK) filters.push_back(filter);
    }
    for (auto& filter : filters) m_pGraphBuilder->RemoveFilter(filter.Get());
  }
  // From here on the steps also run without a graph manager, so filters held by the members are
  // released even then.
  m_spPSIParserCtrl.Reset();
  for (ComPtr<IBaseFilter>* filter :
       {std::addressof(m_spTSTimeShift), std::addressof(m_spPSIParser), std::addressof(m_spDumpFilter),
        std::addressof(m_spSplitter), std::addressof(m_spSectionsTables), std::addressof(m_spIPSink),
        std::addressof(m_spMPEFilter), std::addressof(m_spTIF), std::addressof(m_spDemux),
        std::addressof(m_spDeviceFilter)})
    filter->Reset();
  m_bZelkDemux = 0;
  ReleaseGraph();
  return S_OK;
}
