// Test helper: a digital graph object of the test's own class on a bare stock demultiplexer
// (no front end), for building and rebuilding the decoding chain.
#pragma once

#include <gtest/gtest.h>

#include "graph/digital/cdtvctrl.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"

template <class Graph>
Graph* MakeOnDemux() {
  auto* graph = new Graph;
  EXPECT_EQ(graph->BuildGraph(), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&graph->m_spDemux)),
            S_OK);
  graph->GraphBuilder()->AddFilter(graph->m_spDemux.Get(), u"MPEG-2 Transport Stream Demultiplexer");
  return graph;
}
