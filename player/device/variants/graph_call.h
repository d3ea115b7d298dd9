// One call on one interface of a graph object: the interface is obtained for the call and
// released after it; nothing is kept.
#pragma once

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/record_interfaces.h"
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

// The graph settings both kinds of graph object take for their next build.
template <class Graph>
BOOL SetTimeshiftModeOn(Graph* graph, INT mode) {
  return Ask<IGraphFilterSetting>(graph, IID_IGraphFilterSetting, [&](IGraphFilterSetting* s) {
           return s->SetTimeshiftMode(mode);
         }).ok();
}
template <class Graph>
BOOL SetVideoRenderOn(Graph* graph, INT choice) {
  return Ask<IGraphFilterSetting>(graph, IID_IGraphFilterSetting, [&](IGraphFilterSetting* s) {
           return s->SetVideoRender(choice);
         }).ok();
}
template <class Graph>
BOOL SetOSDModeOn(Graph* graph, INT mode) {
  return Ask<IGraphFilterSetting2>(graph, IID_IGraphFilterSetting2, [&](IGraphFilterSetting2* s) {
           return s->SetOSDMode(mode);
         }).ok();
}

// The H.264 record capabilities either graph object reports; 1 only on S_OK. The first argument
// (the analog flag) chose the graph object and is not passed on.
template <class Graph>
BOOL H264SupportProfileOn(Graph* graph, INT a, INT* b, INT* c, INT* d) {
  return Ask<IH264RecordSupportFormat>(graph, IID_IH264RecordSupportFormat, [&](IH264RecordSupportFormat* f) {
           return f->GetH264RecordProfileCaps(a, b, c, d);
         }).sok();
}
template <class Graph, class... Values>
BOOL H264SupportFormatOn(Graph* graph, Values... values) {
  return Ask<IH264RecordSupportFormat>(graph, IID_IH264RecordSupportFormat, [&](IH264RecordSupportFormat* f) {
           return f->GetH264RecordCaps(values...);
         }).sok();
}
template <class Graph, class... Values>
BOOL IsH264SupportFormatOn(Graph* graph, Values... values) {
  return Ask<IH264RecordSupportFormat>(graph, IID_IH264RecordSupportFormat, [&](IH264RecordSupportFormat* f) {
           return f->IsH264RecordParamSupported(values...);
         }).sok();
}

}  // namespace KORVAN::DEVICE
