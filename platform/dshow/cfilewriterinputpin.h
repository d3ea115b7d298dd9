// CFileWriterInputPin: the input of CFileWriter; any media type.
#pragma once

#include "platform/dshow/cbaseinputpin.h"

// Input pin that accepts whatever media type is offered without looking at it, and replaces the
// base handling of samples and end of stream.
class CFileWriter;

class CFileWriterInputPin : public CBaseInputPin {
 public:
  CFileWriterInputPin(CFileWriter* pWriter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

 private:
  CFileWriter* m_pWriter;
};
