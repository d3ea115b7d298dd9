// CFilePushStream: the output pin of CFilePushSource.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <algorithm>
#include <cstdio>

#include "platform/dshow/base/csourcestream.h"

class CFilePushSource;

class CFilePushStream : public CSourceStream {
 public:
  CFilePushStream(HRESULT* phr, CFilePushSource* pParent);
  ~CFilePushStream() override;

  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;

 private:
  // Not owned: the filter owns this pin and so outlives it.
  CFilePushSource* m_pParent;
  // Open from OnThreadCreate to OnThreadDestroy, which sets it back to null so that the destructor
  // does not close it twice.
  std::FILE* m_file = nullptr;
  // Set again at each thread start and cleared once a sample has been filled.
  bool m_first = true;
};

CORVEXA_EXPORT_END
