#include "graph/digital/cdtvctrl.h"

#include <new>

#include "graph/core/graph_log.h"
#include "graph/core/graph_server.h"

HRESULT CDTVCtrl::CloseVideo() {
  LogMessage(1, "[DTV][CloseVideo][ENTRY]");
  return CDTVBuildGraph::CloseVideo();
}

void RegisterDigitalGraphObject() {
  SetDigitalGraphCreator([]() -> CGraphObject* { return new (std::nothrow) CDTVCtrl; });
}
