// CTransformInputPin: the input of a CTransformFilter; hands everything to the filter.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseinputpin.h"

class CTransformFilter;

// Shares the filter's m_csFilter as its pin lock and reaches the filter's protected members as a
// friend.
class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(const char* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT CheckMediaType(const CMediaType* mtIn) override;
  HRESULT SetMediaType(const CMediaType* mt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT CheckStreaming() override;

 protected:
  // Not owned: the filter creates this pin and deletes it in its destructor, so the pointer stays
  // valid for the pin's life.
  CTransformFilter* m_pTransformFilter;
};

CORVEXA_EXPORT_END
