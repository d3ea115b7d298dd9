// CH264Encoder: the maker's H.264/AVC encoder. Takes YUY2 or I420 frames and makes an H.264
// byte stream (parameter sets before every IDR picture) through x264, from the properties the
// graphs write as VT_INT values between BeginSettings and EndSettings.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <memory>

#include "interfaces/recording_filters.h"
#include "platform/dshow/record/video_frame_encoder.h"
#include "platform/dshow/record/cframeencoderfilter.h"

class CH264Encoder final : public CFrameEncoderFilter<VideoFrameEncoder>, public IH264EncoderProperties {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CH264Encoder(IUnknown* pUnkOuter, HRESULT* phr);
  ~CH264Encoder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;

  HRESULT SetValue(const GUID* property, VARIANT* value) override;
  HRESULT GetValue(const GUID* property, VARIANT* value) override;
  HRESULT BeginSettings() override;
  HRESULT EndSettings(LONG value) override;

 private:
  LONG Value(const GUID& property) const;

  mutable CCritSec m_settingsLock;
  std::map<GUID, LONG> m_values;
};

CORVEXA_EXPORT_END
