// CV4l2CaptureFilter: a video4linux capture card as a capture filter: output "Capture" (YUY2 or
// UYVY by mmap streaming, IKsPropertySet pin category, IAMStreamConfig with the same format
// rules as the virtual card) and IAMAnalogVideoDecoder for the standard. A device that vanishes
// ends the stream with an error event. FindV4l2Devices lists the capture and radio devices
// udev knows; RegisterV4l2Devices puts the capture devices in the video input category.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/capture_formats.h"
#include "platform/analog/v4l2_device.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/udev/device_tree.h"

DEFINE_GUID(CLSID_CorvexaV4l2Capture, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x06);

struct V4l2DeviceEntry {
  std::u16string friendlyName;  // the USB or PCI product name, else the kernel's name
  std::string devnode;          // "/dev/video0", "/dev/radio0"
  std::u16string devicePath;    // "\\?\usb#vid_xxxx&pid_yyyy#<serial>#{category}\<node>"
  bool radio = false;
};

std::vector<V4l2DeviceEntry> FindV4l2Devices(DeviceTree& tree);
// Once per process: the video input category asks udev afresh on each enumeration.
void RegisterV4l2Devices();

class CV4l2CaptureFilter;

class CV4l2CaptureStream : public CSourceStream, public IKsPropertySet, public IAMStreamConfig {
 public:
  CV4l2CaptureStream(HRESULT* phr, CV4l2CaptureFilter* filter);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT GetMediaType(CMediaType* mediaType) override { return GetMediaType(0, mediaType); }
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT SetMediaType(const CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;

  HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int32_t* count, int32_t* size) override;
  HRESULT GetStreamCaps(int32_t index, AM_MEDIA_TYPE** ppmt, BYTE* caps) override;

 private:
  CMediaType Current() const;
  VideoFormatLimits Limits() const;

  CV4l2CaptureFilter* filter_;
  CMediaType format_;
  uint64_t frames_ = 0;
  std::vector<BYTE> frame_;
};

class CV4l2CaptureFilter : public CSource, public IAMAnalogVideoDecoder {
 public:
  CV4l2CaptureFilter(const std::string& devnode, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return static_cast<int>(m_paStreams.size()); }
  CBasePin* GetPin(int n) override;

  V4l2Device& Device() { return device_; }
  LONG Standard() const { return standard_; }

  HRESULT get_AvailableTVFormats(LONG* standards) override;
  HRESULT put_TVFormat(LONG standard) override;
  HRESULT get_TVFormat(LONG* standard) override;
  HRESULT get_HorizontalLocked(LONG* locked) override;
  HRESULT put_VCRHorizontalLocking(LONG) override { return S_OK; }
  HRESULT get_VCRHorizontalLocking(LONG* locking) override;
  HRESULT get_NumberOfLines(LONG* lines) override;
  HRESULT put_OutputEnable(LONG) override { return S_OK; }
  HRESULT get_OutputEnable(LONG* enable) override;

 private:
  V4l2Device device_;
  LONG standard_ = AnalogVideo_NTSC_M;
};

ComPtr<IBaseFilter> CreateV4l2CaptureFilter(const std::string& devnode);

CORVEXA_EXPORT_END
