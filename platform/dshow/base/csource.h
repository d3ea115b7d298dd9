// CSource: a filter of output pins (CSourceStream) that each push data on their own thread.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/dshow/base/cbasefilter.h"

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

CORVEXA_EXPORT_END
