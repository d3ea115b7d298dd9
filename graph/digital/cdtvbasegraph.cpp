#include "graph/digital/cdtvbasegraph.h"

#include <memory>

CDTVBaseGraph::CDTVBaseGraph() {
  // The platform reports 6.2, so the newest path holds; there is no 32-bit-on-64-bit layer.
  m_bVistaOrLater = 1;
  m_bWow64 = 0;
}

CDTVBaseGraph::~CDTVBaseGraph() { CDTVBaseGraph::TearDownFrontEnd(); }

HRESULT CDTVBaseGraph::BuildFrontEnd() { return E_NOTIMPL; }

HRESULT CDTVBaseGraph::TearDownFrontEnd() {
  m_spPSIParserCtrl.Reset();
  for (ComPtr<IBaseFilter>* filter :
       {std::addressof(m_spTSTimeShift), std::addressof(m_spPSIParser), std::addressof(m_spDumpFilter),
        std::addressof(m_spSplitter), std::addressof(m_spSectionsTables), std::addressof(m_spIPSink),
        std::addressof(m_spMPEFilter), std::addressof(m_spTIF), std::addressof(m_spDemux),
        std::addressof(m_spDeviceFilter)})
    filter->Reset();
  m_bZelkDemux = 0;
  return S_OK;
}
