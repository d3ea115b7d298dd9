// CTeeInputPin: the input of CInfTee.
#pragma once

#include "platform/dshow/cbaseinputpin.h"

// Declares an input pin that keeps a pointer to its CInfTee and overrides the type check, sample
// delivery, end-of-stream, flush and segment calls of CBaseInputPin.
class CInfTee;

class CTeeInputPin : public CBaseInputPin {
 public:
  CTeeInputPin(CInfTee* pTee, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 private:
  CInfTee* m_pTee;
};
