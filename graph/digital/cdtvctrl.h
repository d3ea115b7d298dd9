// CDTVCtrl: the creatable digital graph object the library's class factory hands out.
#pragma once

#include "graph/digital/cdtvbuildgraph.h"

class CDTVCtrl : public CDTVBuildGraph {
 public:
  HRESULT CloseVideo() override;
};

// Makes the class factory create CDTVCtrl for the digital identifiers.
void RegisterDigitalGraphObject();
