// CAnalogCaptureFilter: the virtual analog card's capture filter. Inputs "Analog Video In" and
// "Analog Audio In" take the crossbar's outputs; outputs "Capture" (YUY2 or UYVY), "Audio"
// (PCM), "VBI" (raw 8-bit VBI lines with the line-21 waveform) and "CC" (line-21 byte pairs).
// Each output answers IKsPropertySet (its pin category), IAMStreamConfig and
// IAMBufferNegotiation; samples carry stream times, paced on the graph clock when the card is.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/virtual_analog_card.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/win32/clock.h"

DEFINE_GUID(CLSID_CorvexaAnalogCapture, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x01);

// The raw VBI format block.
struct KS_VBIINFOHEADER {
  ULONG StartLine;
  ULONG EndLine;
  ULONG SamplingFrequency;
  ULONG MinLineStartTime;
  ULONG MaxLineStartTime;
  ULONG ActualLineStartTime;
  ULONG ActualLineEndTime;
  ULONG VideoStandard;
  ULONG SamplesPerLine;
  ULONG StrideInBytes;
  ULONG BufferSize;
};
static_assert(sizeof(KS_VBIINFOHEADER) == 44);

class CAnalogCaptureFilter;

class CAnalogCaptureStream : public CSourceStream,
                             public IKsPropertySet,
                             public IAMStreamConfig,
                             public IAMBufferNegotiation,
                             public IAMStreamControl {
 public:
  enum class Kind { Video, Audio, Vbi, ClosedCaption };
  CAnalogCaptureStream(HRESULT* phr, CAnalogCaptureFilter* filter, Kind kind, LPCWSTR name);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  Kind StreamKind() const { return kind_; }
  const GUID& Category() const;

  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT GetMediaType(CMediaType* mediaType) override { return GetMediaType(0, mediaType); }
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT SetMediaType(const CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT OnThreadStartPlay() override;
  HRESULT Active() override;

  // IKsPropertySet
  HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength) override;
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int32_t* count, int32_t* size) override;
  HRESULT GetStreamCaps(int32_t index, AM_MEDIA_TYPE** ppmt, BYTE* caps) override;
  // IAMBufferNegotiation
  HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
  HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;
  // IAMStreamControl. Times are the pin's own sample times: an unpaced card has no clock to
  // measure them against. Samples ending before the start are dropped; the first sample at or
  // past the stop ends the stream (EC_STREAM_CONTROL_STOPPED with a nonzero cookie).
  HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
  HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
  HRESULT GetInfo(AM_STREAM_INFO* info) override;

 private:
  CMediaType CurrentType() const;
  // Waits until the graph clock reaches `streamTime` (paced cards with a clock only); false when
  // the filter stops meanwhile.
  bool WaitForStreamTime(REFERENCE_TIME streamTime);
  REFERENCE_TIME UnitDuration() const;

  CAnalogCaptureFilter* filter_;
  Kind kind_;
  CMediaType format_;       // what SetFormat chose (empty: the default)
  CMediaType streamType_;   // the format while streaming
  ALLOCATOR_PROPERTIES suggested_{-1, -1, -1, -1};
  uint64_t unit_ = 0;       // frames (video, VBI, CC) or sample frames (audio) delivered
  CCritSec controlLock_;
  AM_STREAM_INFO control_{0, 0, 0, 0, 0};
  REFERENCE_TIME lastStop_ = 0;  // end of the last sample delivered, for StopAt(now)
  ClockCondition due_;           // the paced wait for a sample's time
};

class CAnalogInputPin : public CBaseInputPin {
 public:
  CAnalogInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, const GUID& majorType);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT Receive(IMediaSample*) override { return S_OK; }

 private:
  GUID majorType_;
};

// Also the card's video decoder: IAMAnalogVideoDecoder picks the standard the pins capture in.
class CAnalogCaptureFilter : public CSource, public IAMAnalogVideoDecoder {
 public:
  CAnalogCaptureFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr);
  ~CAnalogCaptureFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT get_AvailableTVFormats(LONG* standards) override;
  // Refused while running, and while a video pin is connected with a size the standard lacks.
  HRESULT put_TVFormat(LONG standard) override;
  HRESULT get_TVFormat(LONG* standard) override;
  HRESULT get_HorizontalLocked(LONG* locked) override;
  HRESULT put_VCRHorizontalLocking(LONG locking) override;
  HRESULT get_VCRHorizontalLocking(LONG* locking) override;
  HRESULT get_NumberOfLines(LONG* lines) override;
  HRESULT put_OutputEnable(LONG enable) override;
  HRESULT get_OutputEnable(LONG* enable) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  VirtualAnalogCard& Card() { return *card_; }
  IReferenceClock* Clock() const { return m_pClock; }
  REFERENCE_TIME StartTime() const { return m_tStart; }

 private:
  std::shared_ptr<VirtualAnalogCard> card_;
  std::unique_ptr<CAnalogInputPin> videoIn_, audioIn_;
  LONG vcrLocking_ = 0;
  LONG outputEnable_ = 1;
};

ComPtr<IBaseFilter> CreateAnalogCaptureFilter(std::shared_ptr<VirtualAnalogCard> card);

CORVEXA_EXPORT_END
