// CVideoCompressor: the video compressor category's MPEG-4 Part 2 compressor ("Xvid MPEG-4
// Codec", FourCC XVID) on libavcodec. YUY2 or I420 in; the output pin's IAMVideoCompression sets
// the quality (a fixed quantiser) and the key-frame rate.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/dshow/record/cframeencoderfilter.h"
#include "platform/dshow/record/video_frame_encoder.h"

class CVideoCompressor final : public CFrameEncoderFilter<VideoFrameEncoder> {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CVideoCompressor(IUnknown* pUnkOuter, HRESULT* phr);
  ~CVideoCompressor() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;

  static constexpr double kDefaultQuality = 0.75;
  static constexpr LONG kDefaultKeyFrameRate = 15;
  // The quantiser a quality of 0 (31) to 1 (2) stands for.
  static int QuantiserOf(double quality);

  CCritSec m_settingsLock;
  double m_quality = kDefaultQuality;
  LONG m_keyFrameRate = kDefaultKeyFrameRate;

 protected:
  void CreatePins() override;

 private:
};

CORVEXA_EXPORT_END
