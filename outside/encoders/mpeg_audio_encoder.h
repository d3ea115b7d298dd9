// CMpegAudioEncoder: the maker's Audio Encoder. Takes 16-bit PCM and makes MPEG-1 layer 2
// frames through libavcodec at the bit rate of the maker's 18-entry code, or, once given the
// MP3 record, an MP3 stream through LAME.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "interfaces/recording_filters.h"
#include "platform/dshow/record/pcm_frame_encoder.h"
#include "platform/dshow/record/cframeencoderfilter.h"

class CMpegAudioEncoder final : public CFrameEncoderFilter<PcmFrameEncoder>, public IAudioEncoderParams, public IMp3EncoderParams {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CMpegAudioEncoder(IUnknown* pUnkOuter, HRESULT* phr);
  ~CMpegAudioEncoder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;

  // IAudioEncoderParams (and slot 4 of IMp3EncoderParams, which takes the same values).
  HRESULT GetParams(LONG* layer, LONG* bitRateCode, LONG* stereoMode, LONG* quality, LONG* sampleRate) override;
  HRESULT SetParams(LONG layer, LONG bitRateCode, LONG stereoMode, LONG quality, LONG sampleRate) override;
  HRESULT Method6(LONG value) override;
  HRESULT SetMp3Settings(Mp3EncoderSettings settings) override;

  // kbit/s of a bit-rate code; a code outside 1..18 gives the default code 11 (224).
  static LONG BitRateOfCode(LONG code);

 private:

  CCritSec m_settingsLock;
  LONG m_layer = 2, m_bitRateCode = 11, m_stereoMode = 1, m_quality = 2, m_sampleRate = 44100;
  bool m_mp3 = false;
  Mp3EncoderSettings m_mp3Settings{};
};

CORVEXA_EXPORT_END
