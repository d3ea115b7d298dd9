// CMpegAudioDecoder: the stock MPEG Audio Decoder: MPEG-1/2 audio (layers 1 to 3) from the
// demultiplexer's audio pin to 16-bit PCM through libavcodec, each decoded frame one sample,
// delivered on its own thread so a renderer waiting for a sample's time holds up only this
// stream. A new rate or channel count is renegotiated and marked as a discontinuity.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/dshow/base/coutputqueue.h"
#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/render/av_decoder.h"

DS_GUID(CLSID_CMpegAudioCodec, 0x4A2286E0, 0x7BEF, 0x11CE, 0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C);

class CMpegAudioDecoder : public CTransformFilter {
 public:
  CMpegAudioDecoder(IUnknown* pUnk, HRESULT* phr);
  ~CMpegAudioDecoder() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  void MakeOutputType(int channels, int rate, CMediaType* mt) const;
  void OnAudio(DecodedAudio& audio);

  std::unique_ptr<AvDecoder> m_decoder;
  std::unique_ptr<COutputQueue> m_queue;
  int m_channels = 2;
  int m_rate = 48000;
  bool m_discontinuity = false;
  HRESULT m_deliveryResult = S_OK;
};

CORVEXA_EXPORT_END
