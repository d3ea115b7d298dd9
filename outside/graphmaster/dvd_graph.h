// The broker's DVD object: the DVD Navigator with the maker's MPEG-2 video and audio decoders,
// the video renderer (its second stream takes the navigator's sub-picture and menu highlight)
// and the audio renderer, in a graph of the graph library's base graph. It answers the base
// graph's interfaces and hands out the navigator's IDvdControl2 and IDvdInfo2.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>

#include "graph/core/cbasegraph.h"
#include "interfaces/graph_master_interfaces.h"
#include "platform/com/comptr.h"

class CDvdGraph : public CBaseGraph, public IGraphMasterDvdGraph {
 public:
  CDvdGraph() = default;
  ~CDvdGraph() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  // Builds the graph; a navigator or video branch that cannot be made fails it (a sound branch
  // that cannot is left out).
  HRESULT DvdInitialize() override;
  HRESULT DvdUninitialize() override;
  HRESULT DvdOpen() override;
  HRESULT DvdClose() override;
  HRESULT GetInterface(REFIID iid, void** out) override { return QueryInterface(iid, out); }

  IBaseFilter* Navigator() const { return navigator_.Get(); }

 private:
  HRESULT Branch(const GUID& decoder, const GUID& renderer, const char16_t* name, IPin* from, IBaseFilter** made);

  std::atomic<ULONG> refs_{1};
  ComPtr<IBaseFilter> navigator_;
};

CORVEXA_EXPORT_END
