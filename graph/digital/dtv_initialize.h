// The initialisation the creatable object's InitializeEx makes, for tools and tests until that
// entry exists: the network types in their order, each front end torn down after a failure,
// then the information, sections-and-tables and PSI parser filters.
#pragma once

#include "graph/digital/cdtvbuildgraph.h"

HRESULT InitializeDigitalFrontEnd(CDTVBuildGraph* graph, IBaseFilter* deviceFilter, const char* deviceName);
