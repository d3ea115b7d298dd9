// Internal to outside/makerfilters: CUYVYToYUY2Filter, the maker's UYVY To YUY2 Converter for
// capture pins that offer only UYVY: the same picture with each pixel pair's bytes reordered.
#pragma once

#include "outside/makerfilters/video_frames.h"
#include "platform/dshow/base/ctransformfilter.h"

class CUYVYToYUY2Filter final : public CTransformFilter {
 public:
  explicit CUYVYToYUY2Filter(HRESULT* phr);

  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

 private:
  VideoPicture m_in;
};
