// CDTVBDAGraph: the network type the front end was built for.
#pragma once

#include "graph/digital/cdtvbasegraph.h"

// 0 generic provider, 1 ATSC, 2 DVB-T (and DMB-TH), 3 DVB-S, 4 DVB-C.
enum DtvNetworkType : LONG { kNetworkGeneric = 0, kNetworkATSC = 1, kNetworkDVBT = 2, kNetworkDVBS = 3, kNetworkDVBC = 4 };

class CDTVBDAGraph : public CDTVBaseGraph {
 public:
  CDTVBDAGraph() = default;

  // Outside 0..4 the type is refused and the member kept.
  HRESULT SetNetworkType(LONG type);
  LONG NetworkType() const { return m_nNetworkType.load(); }

 protected:
  std::atomic<LONG> m_nNetworkType{kNetworkDVBT};
  LONG m_nFrontEndValue = 123350;
};
