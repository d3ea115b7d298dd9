// CSource: a filter of output pins (CSourceStream) that each push data on their own thread.
#pragma once

#include <vector>

#include "platform/dshow/cbasefilter.h"

class CSourceStream;

class CSource : public CBaseFilter {
 public:
  CSource(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // Pins add and remove themselves; the filter deletes the ones left in its destructor.
  HRESULT AddPin(CSourceStream* pStream);
  HRESULT RemovePin(CSourceStream* pStream);
  CCritSec* pStateLock() { return &m_cStateLock; }

 protected:
  CCritSec m_cStateLock;
  std::vector<CSourceStream*> m_paStreams;
};
