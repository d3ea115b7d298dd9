// libFuzzer target: the bytes are a graph file's stream, loaded into a fresh graph of the stock
// classes and the graph released again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/graph_persistence.h"
#include "platform/dshow/graph/stock_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = RegisterStockClassObjects() == S_OK;
  if (!registered) return 0;
  ComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)))) return 0;
  LoadFilterGraph(graph.Get(), std::vector<BYTE>(data, data + size));
  return 0;
}
