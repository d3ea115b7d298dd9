// CWavDestFilter: "WAV Dest". Takes any audio in a WAVEFORMATEX and hands a RIFF WAVE stream to
// the file writer behind it: the header first, then the samples as they come. The RIFF and data
// sizes are known only at stop; they are written into the finished file then.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>

#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/record/downstream_file_patch.h"

class CWavDestFilter final : public CTransformFilter {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CWavDestFilter(IUnknown* pUnkOuter, HRESULT* phr);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT Stop() override;

  // The RIFF header for a format and a data length (sizes held to 32 bits).
  static std::vector<BYTE> Header(const CMediaType& format, uint64_t dataBytes);

 private:
  HRESULT DeliverBytes(const BYTE* data, size_t size);

  uint64_t m_dataBytes = 0;
  bool m_headerSent = false;
};

CORVEXA_EXPORT_END
