// CFileWriterInputPin: the input of CFileWriter; any media type.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbaseinputpin.h"

class CFileWriter;

// CheckMediaType returns S_OK without reading its argument, so no connection is refused for its
// type. The pointer to the writer is a plain one and holds no reference.
class CFileWriterInputPin : public CBaseInputPin {
 public:
  CFileWriterInputPin(CFileWriter* pWriter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

 private:
  CFileWriter* m_pWriter;
};

CORVEXA_EXPORT_END
