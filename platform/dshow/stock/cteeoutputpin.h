// CTeeOutputPin: one branch of CInfTee; offers the input's type.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseoutputpin.h"

class CInfTee;

class CTeeOutputPin : public CBaseOutputPin {
 public:
  CTeeOutputPin(CInfTee* pTee, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

 private:
  CInfTee* m_pTee;
};

CORVEXA_EXPORT_END
