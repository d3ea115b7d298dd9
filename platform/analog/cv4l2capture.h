// CV4l2CaptureFilter: a video4linux capture card as a capture filter: output "Capture" (YUY2 or
// UYVY by mmap streaming, IKsPropertySet pin category, IAMStreamConfig with the same format
// rules as the virtual card), and where the card has a VBI node "VBI" (raw 8-bit VBI for the
// VBI Codec) or, when the driver only slices, "CC" (line-21 byte pairs); IAMAnalogVideoDecoder
// for the standard; IAMVideoProcAmp over the driver's colour controls (the ranges of
// colour_controls.h, mapped onto each control's own). A device that vanishes ends the stream with an error event.
// FindV4l2Devices lists the capture and radio devices udev knows, each video node with the VBI
// and radio nodes of the same card; RegisterV4l2Devices puts the capture filters in the video
// input category and the card's crossbar, TV tuner and TV audio filters in theirs.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/analog/capture_formats.h"
#include "platform/analog/capture_stream_face.h"
#include "platform/analog/v4l2_device.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/videoprocamp.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/udev/device_tree.h"

DEFINE_GUID(CLSID_CorvexaV4l2Capture, 0x3C1F6B20, 0x5D7A, 0x4E21, 0x8B, 0x90, 0x61, 0x2A, 0x7E, 0x44, 0xC3, 0x06);

struct V4l2DeviceEntry {
  std::u16string friendlyName;  // the USB or PCI product name, else the kernel's name
  std::string devnode;          // "/dev/video0", "/dev/radio0"
  std::u16string devicePath;    // "\\?\usb#vid_xxxx&pid_yyyy#<serial>#{category}\<node>"
  bool radio = false;
  // Video nodes: the card's other nodes ("" when it has none).
  std::string vbiNode, radioNode;
  bool hasTuner = false;  // udev's capabilities list a tuner
  // What the path is made of, for the card's filters in the other categories.
  std::string bus, vendorProduct, serial, sysname;
};

// The entry's device path in another category.
std::u16string V4l2DevicePath(const V4l2DeviceEntry& entry, const GUID& category);

std::vector<V4l2DeviceEntry> FindV4l2Devices(DeviceTree& tree);

class CV4l2CaptureFilter;

// The card's VBI: raw VBI lines (KS_VBIINFOHEADER from the driver's sampling) or sliced
// line-21 byte pairs, a frame's worth per sample.
class CV4l2VbiStream : public CSourceStream, public IKsPropertySet {
 public:
  CV4l2VbiStream(HRESULT* phr, CV4l2CaptureFilter* filter, std::shared_ptr<V4l2Device> device, bool sliced,
                 const V4l2VbiFormat& format);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT GetMediaType(CMediaType* mediaType) override { return GetMediaType(0, mediaType); }
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;

  HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

 private:
  CMediaType Type() const;
  size_t FrameBytes() const;

  CV4l2CaptureFilter* filter_;
  std::shared_ptr<V4l2Device> device_;
  bool sliced_;
  V4l2VbiFormat format_;
  uint64_t frames_ = 0;
  std::vector<BYTE> frame_;
};

class CV4l2CaptureStream : public CCaptureStreamFace {
 public:
  CV4l2CaptureStream(HRESULT* phr, CV4l2CaptureFilter* filter);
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
  VideoFormatLimits Limits() const;

  CV4l2CaptureFilter* filter_;
  CMediaType format_;
  uint64_t frames_ = 0;
  std::vector<BYTE> frame_;
};

class CV4l2CaptureFilter : public CSource, public IAMAnalogVideoDecoder, public IAMVideoProcAmp {
 public:
  // With a VBI node the filter offers the VBI pin the node can feed.
  CV4l2CaptureFilter(const std::string& devnode, const std::string& vbiNode, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return static_cast<int>(m_paStreams.size()); }
  CBasePin* GetPin(int n) override;

  V4l2Device& Device() { return *device_; }
  LONG Standard() const;

  HRESULT get_AvailableTVFormats(LONG* standards) override;
  HRESULT put_TVFormat(LONG standard) override;
  HRESULT get_TVFormat(LONG* standard) override;
  HRESULT get_HorizontalLocked(LONG* locked) override;
  HRESULT put_VCRHorizontalLocking(LONG) override { return S_OK; }
  HRESULT get_VCRHorizontalLocking(LONG* locking) override;
  HRESULT get_NumberOfLines(LONG* lines) override;
  HRESULT put_OutputEnable(LONG) override { return S_OK; }
  HRESULT get_OutputEnable(LONG* enable) override;

  // Manual values only; a value off our range is refused, as the driver would clamp it.
  HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue, LONG* flags) override;
  HRESULT Set(LONG property, LONG value, LONG flags) override;
  HRESULT Get(LONG property, LONG* value, LONG* flags) override;

 private:
  HRESULT ColourControlFor(LONG property, const ColourControl** row, V4l2ControlRange* range);

  std::shared_ptr<V4l2Device> device_;
  // The value last set per property and what it became on the driver, so it reads back as
  // given while the driver still holds it (a narrower driver range maps several values to one).
  struct SetColour {
    bool set = false;
    LONG value = 0;
    int32_t device = 0;
  };
  SetColour colours_[VideoProcAmp_Gain + 1];
};

ComPtr<IBaseFilter> CreateV4l2CaptureFilter(const std::string& devnode, const std::string& vbiNode = {});

CORVEXA_EXPORT_END
