#include "graph/digital/cdtvbdagraph.h"

HRESULT CDTVBDAGraph::SetNetworkType(LONG type) {
  if (type < kNetworkGeneric || type > kNetworkDVBC) return E_INVALIDARG;
  m_nNetworkType.store(type);
  return S_OK;
}
