// CTransformOutputPin: the output of a CTransformFilter; its types come from the filter.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseoutputpin.h"

class CTransformFilter;

// Overrides connection, type and buffer-size calls only; delivery and flushing are inherited.
// Shares m_csFilter as its pin lock, like the input pin.
class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(const char* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT CheckMediaType(const CMediaType* mtOut) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

 protected:
  // Back pointer without ownership; the filter deletes its pins in its own destructor.
  CTransformFilter* m_pTransformFilter;
};

CORVEXA_EXPORT_END
