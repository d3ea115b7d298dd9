// CMpegVideoEncoder: the maker's Video Encoder. Takes YUY2 or I420 frames and makes an MPEG-1
// or MPEG-2 elementary stream through libavcodec, with the maker's stream values (frame-rate
// and aspect codes, bit rate, GOP and sub-GOP, constant or variable rate with a peak).
// Output samples carry the presentation time; the decode time rides as the media time.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <deque>
#include <memory>
#include <vector>

#include "interfaces/recording_filters.h"
#include "outside/encoders/caption_pair_queue.h"
#include "platform/dshow/record/video_frame_encoder.h"
#include "platform/dshow/record/cframeencoderfilter.h"

class CMpegVideoEncoder final : public CFrameEncoderFilter<VideoFrameEncoder>,
                                public IVideoEncoderRateControl,
                                public IVideoEncoderStream,
                                public IVideoEncoderOption {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CMpegVideoEncoder(IUnknown* pUnkOuter, HRESULT* phr);
  ~CMpegVideoEncoder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;

  // Line-21 byte pairs of field 1 (captions, as the VBI codec sends them) from `start` on, one a
  // frame of the pictures' own rate: each picture of their time carries them as A/53 caption data, so they survive the
  // recording and a decoder shows them again.
  void AddCaptionPairs(REFERENCE_TIME start, const BYTE* pairs, LONG size);

  HRESULT ApplyRate(LONG value) override;
  HRESULT GetRateDependentValue(LONG* value) override;
  HRESULT SetRateDependentValue(LONG value) override;
  HRESULT GetRateSwitch(LONG* value) override;
  HRESULT SetRateSwitch(LONG value) override;

  HRESULT Method3(LONG* first, LONG* second) override;
  HRESULT SetStreamValues(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                          LONG* frameRateCode, LONG* aspectCode, LONG* videoFormat) override;
  HRESULT GetStreamValues(LONG* mpegFormat, LONG* seqHeader, LONG* bitRate, LONG* gop, LONG* subGop,
                          LONG* frameRateCode, LONG* aspectCode, LONG* videoFormat) override;

  HRESULT SetOption(LONG value) override;

  struct Settings {
    LONG mpegFormat = 0;  // 1 MPEG-1, 0 MPEG-2
    LONG seqHeader = 1;
    LONG bitRate = 4000;  // kbit/s
    LONG gop = 15;
    LONG subGop = 3;
    LONG frameRateCode = 3;
    LONG aspectCode = 1;
    LONG videoFormat = 2;
    LONG constantRate = 1;
    LONG peakRate = 8000;  // kbit/s, for variable rate
    LONG option = 0;
  };
  Settings CurrentSettings() const;

 private:
  mutable CCritSec m_settingsLock;
  Settings m_settings;
  CCritSec m_captionLock;
  CaptionPairQueue m_captions;
};

CORVEXA_EXPORT_END
