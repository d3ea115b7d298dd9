// CNullRendererInputPin: the input of CNullRenderer; any media type.
#pragma once

#include "platform/dshow/cbaseinputpin.h"

// Input pin with its own type check, sample intake, end of stream and flush start; its filter
// pointer is plain and holds no reference.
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
