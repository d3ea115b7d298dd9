// CDTVBaseGraph: the base of the digital graph object: the transport-stream chain's filters, the
// operating-system flags and the last known video format.
#pragma once

#include "graph/core/graph_objects.h"
#include "interfaces/psi_parser_filter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"

class CDTVBaseGraph : public CGraphObject {
 public:
  CDTVBaseGraph();
  ~CDTVBaseGraph() override;

  // The front end: built by the BDA graph; the base part tears down the chain.
  virtual HRESULT BuildFrontEnd();
  virtual HRESULT TearDownFrontEnd();

  ComPtr<IBaseFilter> m_spDeviceFilter;
  ComPtr<IBaseFilter> m_spDemux;
  ComPtr<IBaseFilter> m_spTIF;
  ComPtr<IBaseFilter> m_spMPEFilter;
  ComPtr<IBaseFilter> m_spIPSink;
  ComPtr<IBaseFilter> m_spSectionsTables;
  ComPtr<IBaseFilter> m_spSplitter;
  ComPtr<IBaseFilter> m_spDumpFilter;
  ComPtr<IBaseFilter> m_spPSIParser;
  ComPtr<IPSIParserFilter> m_spPSIParserCtrl;
  ComPtr<IBaseFilter> m_spTSTimeShift;
  LONG m_bZelkDemux = 0;
  // Probed: on Linux no Windows files are read; the build is 64-bit and "Vista or later".
  LONG m_bWow64 = 0;
  LONG m_bVistaOrLater = 0;
  LONG m_bVistaSP1 = 0;
  LONG m_bMediaCenter61 = 0;
  LONG m_nVideoWidth = 720;
  LONG m_nVideoHeight = 480;
  LONG m_nAspectX = 4;
  LONG m_nAspectY = 3;
  BYTE m_byAspectFrameRate = 0x24;

 protected:
  bool IsFamilyIdentifier(REFIID) const override { return false; }
};
