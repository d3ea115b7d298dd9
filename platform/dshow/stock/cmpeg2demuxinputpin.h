// CMpeg2DemuxInputPin: takes an MPEG-2 transport stream or program stream.
#pragma once

#include "platform/win32/export.h"
// Overrides the type, streaming and flush calls of CBaseInputPin for the demultiplexer's input,
// holding plain pointers to the filter and to a receive lock. That lock is passed in apart from
// pLock, so streaming calls can be serialised without the lock given to the base pin.
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseinputpin.h"

class CMpeg2Demultiplexer;

class CMpeg2DemuxInputPin : public CBaseInputPin {
 public:
  CMpeg2DemuxInputPin(CMpeg2Demultiplexer* pFilter, CCritSec* pLock, CCritSec* pReceiveLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 private:
  CMpeg2Demultiplexer* m_pDemux;
  CCritSec* m_pReceiveLock;
};

CORVEXA_EXPORT_END
