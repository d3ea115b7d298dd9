// One call on one interface of a graph object: the interface is obtained for the call and
// released after it; nothing is kept.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

namespace KORVAN::DEVICE {

struct Asked {
  bool obtained = false;  // the graph object handed out the interface
  HRESULT hr = E_FAIL;
  bool ok() const { return obtained && hr >= 0; }
  bool sok() const { return obtained && hr == S_OK; }
};

template <class I, class Graph, class F>
Asked Ask(Graph* graph, REFIID iid, F&& call) {
  if (!graph) return {};
  I* p = nullptr;
  if (graph->GetInterface(iid, reinterpret_cast<void**>(&p)) < 0 || !p) return {};
  Asked asked{true, call(p)};
  p->Release();
  return asked;
}

}  // namespace KORVAN::DEVICE
