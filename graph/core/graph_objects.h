// The common part of the graph objects the library hands out, on CBaseGraph: one reference count
// and the live-object count. The analog CATVCtrl lives in graph/analog and the digital CDTVCtrl
// in graph/digital; each reaches the class factory through its creator (graph_server.h).
#pragma once

#include <atomic>

#include "graph/core/cbasegraph.h"

// The graph object common part: one reference count, one identity behind the base interfaces.
class CGraphObject : public CBaseGraph {
 public:
  CGraphObject();
  ~CGraphObject() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

 protected:
  // The identifiers of this object's family (answered with its IBaseGraph face).
  virtual bool IsFamilyIdentifier(REFIID riid) const = 0;

 private:
  std::atomic<LONG> m_refCount{1};
};

// Objects made and not yet destroyed.
LONG GraphObjectsAlive();
