// CAlsaCaptureFilter: an ALSA capture device as an audio input filter: one output "Capture"
// (PIN_CATEGORY_CAPTURE) offering PCM at the standard rates, depths and channel counts the
// device takes, with IAMStreamConfig (alignment and byte rate derived, as on every audio pin).
// RegisterAlsaDevices lists the devices in the audio input category by "<card>: <device>".
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <vector>

#include "platform/analog/alsa_capture.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/capture_formats.h"
#include "platform/analog/capture_stream_face.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"

DEFINE_GUID(CLSID_CorvexaAlsaCapture, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x05);

class CAlsaCaptureFilter;

class CAlsaCaptureStream : public CCaptureStreamFace {
 public:
  CAlsaCaptureStream(HRESULT* phr, CAlsaCaptureFilter* filter);
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT GetMediaType(CMediaType* mediaType) override { return GetMediaType(0, mediaType); }
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT SetMediaType(const CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;

  HRESULT GetNumberOfCapabilities(int32_t* count, int32_t* size) override;
  HRESULT GetStreamCaps(int32_t index, AM_MEDIA_TYPE** ppmt, BYTE* caps) override;

 private:
  CMediaType Current() const override;
  HRESULT KeepFormat(const AM_MEDIA_TYPE& requested) override;
  std::vector<CMediaType> Offered() const;

  CAlsaCaptureFilter* filter_;
  CMediaType format_;
  std::unique_ptr<AlsaStream> stream_;
  uint64_t frames_ = 0;
};

class CAlsaCaptureFilter : public CSource {
 public:
  CAlsaCaptureFilter(AlsaCaptureInfo info, HRESULT* phr);
  int GetPinCount() override { return static_cast<int>(m_paStreams.size()); }
  CBasePin* GetPin(int n) override;
  const AlsaCaptureInfo& Info() const { return info_; }
  AudioFormatLimits Limits() const;

 private:
  AlsaCaptureInfo info_;
};

ComPtr<IBaseFilter> CreateAlsaCaptureFilter(const AlsaCaptureInfo& info);
// Lists SystemAlsa()'s capture devices in the audio input category, asked afresh on each
// enumeration (once per process; later calls do nothing).
void RegisterAlsaDevices();

CORVEXA_EXPORT_END
