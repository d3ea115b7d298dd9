// CTestPatternSource: a raw test source for the recording chains until the virtual analog
// card is there. Pin "Video" gives a moving picture with a frame counter (YUY2 or I420), pin
// "Audio" a 1 kHz tone (16-bit PCM); both unpaced, time-stamped from zero, and both end after
// the same recorded time.
#pragma once

#include <cstdint>

#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"

struct TestSourceFormat {
  int width = 720;
  int height = 480;
  int frameRateNum = 30000;  // frames per second as a fraction
  int frameRateDen = 1001;
  bool i420 = false;  // else YUY2
  int sampleRate = 48000;
  int channels = 2;
  int64_t frames = 60;  // the recorded length, as a frame count
};

class CTestPatternSource final : public CSource {
 public:
  CTestPatternSource(IUnknown* pUnk, HRESULT* phr, const TestSourceFormat& format);
  const TestSourceFormat& Format() const { return m_format; }
  // Audio samples (per channel) that span the video's frames.
  int64_t AudioSampleCount() const;

 private:
  TestSourceFormat m_format;
};

class CTestVideoStream final : public CSourceStream {
 public:
  CTestVideoStream(HRESULT* phr, CTestPatternSource* pParent);
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT OnThreadStartPlay() override;

 private:
  CTestPatternSource* m_pParent;
  int64_t m_frame = 0;
};

class CTestAudioStream final : public CSourceStream {
 public:
  CTestAudioStream(HRESULT* phr, CTestPatternSource* pParent);
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT GetMediaType(CMediaType* pMediaType) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT OnThreadStartPlay() override;

 private:
  CTestPatternSource* m_pParent;
  int64_t m_sample = 0;
};
