// CTransInPlaceFilter: a transform that changes samples where they are and passes the same
// sample on; the output offers exactly the input's type.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/ctransformfilter.h"

class CTransInPlaceFilter : public CTransformFilter {
 public:
  CTransInPlaceFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT* phr = nullptr);

  virtual HRESULT Transform(IMediaSample* pSample) = 0;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;

 private:
  using CTransformFilter::Transform;
};

CORVEXA_EXPORT_END
