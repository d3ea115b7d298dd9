/*
 * Finds the first network type for which the graph can build a front end on the given device, then
 * connects the filters that read its stream.
 */
#include "graph/digital/dtv_initialize.h"

#include "graph/core/graph_log.h"
#include "platform/bda/bda_uuids.h"
#include "platform/com/combase.h"

namespace {

// On Linux the three-flag gate of the generic provider reads: the BDA layer registers one.
bool GenericProviderRegistered() {
  // The provider is created just to see whether that works; the ComPtr releases it on return.
  ComPtr<IBaseFilter> provider;
  return SUCCEEDED(CoCreateInstance(CLSID_NetworkProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&provider)));
}

}  // namespace

HRESULT InitializeDigitalFrontEnd(CDTVBuildGraph* graph, IBaseFilter* deviceFilter, const char* deviceName) {
  if (!graph || !deviceFilter || !deviceName) return E_POINTER;
  std::vector<LONG> types;
  if (GenericProviderRegistered()) types.push_back(kNetworkGeneric);
  // Order decides: a device that could serve several types keeps the first that builds, the
  // generic one ahead of the rest.
  for (LONG type : {kNetworkDVBT, kNetworkDVBS, kNetworkDVBC, kNetworkATSC}) types.push_back(type);
  bool built = false;
  for (LONG type : types) {
    graph->SetNetworkType(type);
    if (SUCCEEDED(graph->BuildFrontEnd(deviceFilter, deviceName))) {
      built = true;
      break;
    }
    graph->TearDownFrontEnd();
  }
  if (!built) {
    LogMessage(0, "[DTV][InitializeEx][ERROR]: device not support BDA");
    graph->TearDownFrontEnd();
    return E_FAIL;
  }
  // S_OK stands for a built front end; the results of these three connections do not enter it.
  graph->ConnectTIF();
  graph->ConnectSectionsTables();
  graph->ConnectPSIParser();
  return S_OK;
}
