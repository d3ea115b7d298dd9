/*
 * Gives the graph library's class factory a maker that returns a new CATVCtrl, or null without
 * memory.
 */
#include "graph/analog/analog_graph_object.h"

#include <new>

#include "graph/analog/catvctrl.h"
#include "graph/core/graph_server.h"

namespace {

CGraphObject* MakeAnalogGraphObject() { return new (std::nothrow) CATVCtrl; }

}  // namespace

void RegisterAnalogGraphObject() { SetAnalogGraphCreator(&MakeAnalogGraphObject); }
