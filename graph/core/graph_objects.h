// The graph objects the library hands out, on CBaseGraph: the analog CATVCtrl here, the digital
// CDTVCtrl in graph/digital. Each starts with one reference, answers IUnknown, its family
// identifiers and the three base interfaces, and counts towards the library's live objects until
// its last release.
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

class CATVBaseGraph : public CGraphObject {};

class CATVCtrl final : public CATVBaseGraph {
 protected:
  bool IsFamilyIdentifier(REFIID riid) const override;
};

// Objects made and not yet destroyed.
LONG GraphObjectsAlive();
