// CNullRendererInputPin: the input of CNullRenderer; any media type.
#pragma once

#include "platform/win32/export.h"
// Declares an input pin that hands stream events to its CNullRenderer through a plain pointer. The
// filter holds the pin in a unique_ptr, so the pointer needs no reference.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseinputpin.h"

class CNullRenderer;

class CNullRendererInputPin : public CBaseInputPin {
 public:
  CNullRendererInputPin(CNullRenderer* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;

 private:
  CNullRenderer* m_pRenderer;
};

CORVEXA_EXPORT_END
