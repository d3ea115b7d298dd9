// CAACEncoder: the maker's AAC audio encoder. Takes 16-bit PCM and makes raw AAC-LC frames
// through libavcodec, at a constant bit rate or a quality figure from the maker's 76-byte block;
// the output type carries the AudioSpecificConfig after its WAVEFORMATEX.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "interfaces/recording_filters.h"
#include "platform/dshow/record/pcm_frame_encoder.h"
#include "platform/dshow/record/cframeencoderfilter.h"

class CAACEncoder final : public CFrameEncoderFilter<PcmFrameEncoder>, public IAACEncoderParams {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CAACEncoder(IUnknown* pUnkOuter, HRESULT* phr);
  ~CAACEncoder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;

  HRESULT GetBlock(AACEncoderBlock* block) override;
  HRESULT SetBlock(const AACEncoderBlock* block) override;
  HRESULT Prepare() override;

 private:
  CCritSec m_settingsLock;
  AACEncoderBlock m_block;
};

CORVEXA_EXPORT_END
