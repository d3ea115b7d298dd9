// The graph objects the library hands out, on CBaseGraph: the common part (one reference count,
// the live-object count) and the digital CDTVCtrl. The analog object lives in graph/analog and
// reaches the class factory through SetAnalogGraphCreator (graph_server.h).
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

class CDTVBaseGraph : public CGraphObject {};
class CDTVBDAGraph : public CDTVBaseGraph {};
class CDTVBuildGraph : public CDTVBDAGraph {};

class CDTVCtrl final : public CDTVBuildGraph {
 protected:
  bool IsFamilyIdentifier(REFIID riid) const override;
};

// Objects made and not yet destroyed.
LONG GraphObjectsAlive();
