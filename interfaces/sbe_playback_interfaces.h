// The maker's stream-buffer playback object: the graph objects create it for stream-buffer
// time-shift and hand it the sink's stub file; it builds and runs the graph that plays the
// buffer. Besides the interface below it answers IGraphFilterSetting, IBaseGraph,
// IBaseVideoCtrl, ITimeshiftControl and the feature interfaces of graph_feature_interfaces.h.
#pragma once

#include "platform/com/unknown.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_SbeSourceGraphEx, 0xDD47D4D8, 0xBA98, 0x444F, 0xA8, 0x86, 0x22, 0x34, 0x55, 0xFE, 0x14, 0x98);
DEFINE_GUID(IID_ISbeSourceGraph, 0xCA17028B, 0x9C45, 0x4DC6, 0xB8, 0xBD, 0x5D, 0x4F, 0x32, 0x96, 0x65, 0x01);

// Slots 3 and 4. InitializeGraph takes a stub file name (at most 260 characters); exactly 0
// means the playback graph is ready.
#define CORVEXA_ISBESOURCEGRAPH_SLOTS(X)  \
  X(InitializeGraph, (LPCWSTR stubFile))  \
  X(ReleaseGraph, ())

#define CORVEXA_DECLARE_SLOT(name, params) virtual HRESULT name params = 0;
struct ISbeSourceGraph : IUnknown {
  CORVEXA_ISBESOURCEGRAPH_SLOTS(CORVEXA_DECLARE_SLOT)

 protected:
  ~ISbeSourceGraph() = default;
};
#undef CORVEXA_DECLARE_SLOT
COM_INTERFACE(ISbeSourceGraph, IID_ISbeSourceGraph);
