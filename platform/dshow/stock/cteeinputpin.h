// CTeeInputPin: the input of CInfTee.
#pragma once

#include "platform/win32/export.h"
// Declares the tee's input pin, which overrides the streaming and flush calls of CBaseInputPin and
// reaches its CInfTee through a plain pointer that has to stay valid while the pin uses it.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseinputpin.h"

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

CORVEXA_EXPORT_END
